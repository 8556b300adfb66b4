#!/usr/bin/env python3
"""Generates the wire's command records, the dispatch of its client and server and the client's
procedure table from the API description and the wire's own description.

    wire_generator.py --description src/vorn/api/webgpu.json --wire src/vorn/wire/wire.json \
        --output-dir build/gen

Files whose content did not change are left untouched.
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import api_generator  # noqa: E402
import api_model  # noqa: E402
import wire_checking  # noqa: E402
import wire_client  # noqa: E402
import wire_model  # noqa: E402
import wire_records  # noqa: E402
import wire_server  # noqa: E402
import wire_tests  # noqa: E402


def outputs(model):
    return {
        "src/vorn/wire/wire_cmd_autogen.h": wire_records.write_cmd_h(model),
        "src/vorn/wire/wire_cmd_autogen.cc": wire_records.write_cmd_cc(model),
        "src/vorn/wire/client/api_objects_autogen.h": wire_client.write_api_objects_h(model),
        "src/vorn/wire/client/client_base_autogen.h": wire_client.write_client_base_h(model),
        "src/vorn/wire/client/client_prototypes_autogen.inc":
            wire_client.write_client_prototypes_inc(model),
        "src/vorn/wire/client/client_handlers_autogen.cc":
            wire_client.write_client_handlers_cc(model),
        "src/vorn/wire/client/api_procs_autogen.h": wire_client.write_api_procs_h(model),
        "src/vorn/wire/client/api_procs_autogen.cc": wire_client.write_api_procs_cc(model),
        "src/vorn/wire/server/server_base_autogen.h": wire_server.write_server_base_h(model),
        "src/vorn/wire/server/server_prototypes_autogen.inc":
            wire_server.write_server_prototypes_inc(model),
        "src/vorn/wire/server/server_handlers_autogen.cc":
            wire_server.write_server_handlers_cc(model),
        "src/vorn/wire/wire_test_objects_autogen.h": wire_tests.write_test_objects_h(model),
        "src/vorn/wire/wire_mock_procs_autogen.h": wire_tests.write_mock_procs_h(model),
        "src/vorn/wire/wire_checking_procs_autogen.h": wire_checking.write_checking_procs_h(model),
        "src/vorn/wire/wire_checking_procs_autogen.cc":
            wire_checking.write_checking_procs_cc(model),
        "src/vorn/wire/wire_mock_procs_autogen.cc": wire_tests.write_mock_procs_cc(model),
        "src/vorn/wire/wire_round_trip_autogen.h": wire_tests.write_round_trip_h(model),
        "src/vorn/wire/wire_round_trip_autogen.cc": wire_tests.write_round_trip_cc(model),
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--description", required=True, help="the API description (JSON)")
    parser.add_argument("--wire", required=True, help="the wire description (JSON)")
    parser.add_argument("--output-dir", required=True, help="root of the generated tree")
    args = parser.parse_args()
    try:
        model = wire_model.load(args.description, args.wire)
    except (api_model.DescriptionError, wire_model.WireError, KeyError, ValueError) as error:
        print(f"{args.wire}: {error}", file=sys.stderr)
        return 1
    for relative, content in outputs(model).items():
        api_generator.write_if_changed(os.path.join(args.output_dir, relative), content)
    return 0


if __name__ == "__main__":
    sys.exit(main())
