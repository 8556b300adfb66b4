#!/usr/bin/env python3
"""Generates the WebGPU C header, the C++ wrapper, the procedure tables, the validators and the
message formatters from the one API description, src/vorn/api/webgpu.json.

    api_generator.py --description src/vorn/api/webgpu.json --output-dir build/gen

Files whose content did not change are left untouched, so a change to the description
recompiles only what it affects.
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import api_model  # noqa: E402
import c_header  # noqa: E402
import cpp_wrapper  # noqa: E402
import formatters  # noqa: E402
import procs  # noqa: E402
import validators  # noqa: E402

# Headers that the native procedures include: the free functions and the frontend classes whose
# methods they call.
NATIVE_PROC_INCLUDES = [
    "vorn/native/adapter.h",
    "vorn/native/bind_group.h",
    "vorn/native/bind_group_layout.h",
    "vorn/native/buffer.h",
    "vorn/native/command_buffer.h",
    "vorn/native/command_encoder.h",
    "vorn/native/compute_pass_encoder.h",
    "vorn/native/compute_pipeline.h",
    "vorn/native/device.h",
    "vorn/native/external_texture.h",
    "vorn/native/free_functions.h",
    "vorn/native/instance.h",
    "vorn/native/pipeline_layout.h",
    "vorn/native/proc_names.h",
    "vorn/native/query_set.h",
    "vorn/native/queue.h",
    "vorn/native/render_bundle.h",
    "vorn/native/render_bundle_encoder.h",
    "vorn/native/render_pass_encoder.h",
    "vorn/native/render_pipeline.h",
    "vorn/native/sampler.h",
    "vorn/native/shader_module.h",
    "vorn/native/shared_fence.h",
    "vorn/native/shared_texture_memory.h",
    "vorn/native/surface.h",
    "vorn/native/swap_chain.h",
    "vorn/native/texture.h",
    "vorn/native/texture_view.h",
]


def outputs(api):
    return {
        "include/webgpu/webgpu.h": c_header.write_webgpu_h(api),
        "include/webgpu/vorn_proc_table.h": c_header.write_proc_table_h(api),
        "include/webgpu/webgpu_cpp.h": cpp_wrapper.write_cpp_header(api),
        "src/vorn/native/webgpu_cpp_autogen.cc": cpp_wrapper.write_cpp_source(api),
        "src/vorn/native/c_functions_autogen.cc": procs.write_c_functions_cc(api),
        "src/vorn/native/object_type_autogen.h": procs.write_object_type_h(api),
        "src/vorn/native/object_type_autogen.cc": procs.write_object_type_cc(api),
        "src/vorn/native/proc_counts_autogen.h": procs.write_proc_counts_h(api),
        "src/vorn/native/proc_tables_autogen.cc": procs.write_proc_tables_cc(api),
        "src/vorn/native/native_procs_autogen.cc":
            procs.write_native_procs_cc(api, NATIVE_PROC_INCLUDES),
        "src/vorn/native/c_procedure_recorder_autogen.h": procs.write_recorder_h(api),
        "src/vorn/native/c_procedure_recorder_autogen.c": procs.write_recorder_c(api),
        "src/vorn/native/validation_utils_autogen.h": validators.write_validation_utils_h(api),
        "src/vorn/native/validation_utils_autogen.cc": validators.write_validation_utils_cc(api),
        "src/vorn/native/chain_utils_autogen.h": validators.write_chain_utils_h(api),
        "src/vorn/native/chain_utils_autogen.cc": validators.write_chain_utils_cc(api),
        "src/vorn/native/enum_formatters_autogen.h": formatters.write_enum_formatters_h(api),
        "src/vorn/native/enum_formatters_autogen.cc": formatters.write_enum_formatters_cc(api),
        "src/vorn/native/descriptor_formatters_autogen.h":
            formatters.write_descriptor_formatters_h(api),
        "src/vorn/native/descriptor_formatters_autogen.cc":
            formatters.write_descriptor_formatters_cc(api),
    }


def write_if_changed(path, content):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == content:
                return
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(content)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--description", required=True, help="the API description (JSON)")
    parser.add_argument("--output-dir", required=True, help="root of the generated tree")
    args = parser.parse_args()
    try:
        api = api_model.load(args.description)
    except (api_model.DescriptionError, KeyError, ValueError) as error:
        print(f"{args.description}: {error}", file=sys.stderr)
        return 1
    for relative, content in outputs(api).items():
        write_if_changed(os.path.join(args.output_dir, relative), content)
    return 0


if __name__ == "__main__":
    sys.exit(main())
