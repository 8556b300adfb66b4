// External textures: one or two planes of a video frame and the parameters that convert them,
// bound to shaders as one texture_external.

#include "vorn/native/external_texture.h"

#include <cstring>

#include "vorn/native/buffer.h"
#include "vorn/native/device.h"
#include "vorn/native/formatters.h"
#include "vorn/native/queue.h"
#include "vorn/native/texture.h"
#include "vorn/native/texture_view.h"
#include "webgpu/webgpu_cpp.h"

namespace vorn::native {

namespace {

// Checks a descriptor of one or two planes, then builds the object that keeps the plane views and
// a uniform buffer holding one ExternalTextureParams record. Creation expects the descriptor
// checks to have passed, since Initialize reads plane 0 without testing it for null. Initialize
// fills the view slots, creates the buffer and writes the record through the device queue, with a
// coordinate transform worked out from the visible rectangle, flip and rotation. After that only
// the state changes: Expire and Refresh move it between Active and Expired, Destroyed is final,
// and the submit check accepts nothing but Active with usable plane textures.
MaybeError ValidateExternalTexturePlane(const TextureViewBase* view) {
    const TextureBase* texture = view->GetTexture();
    VORN_INVALID_IF((texture->GetUsage() & WGPUTextureUsage_TextureBinding) == 0,
                    "The external texture plane (%s) usage (%s) doesn't include the required "
                    "usage (%s)",
                    view, static_cast<wgpu::TextureUsage>(texture->GetUsage()),
                    wgpu::TextureUsage::TextureBinding);
    VORN_INVALID_IF(view->GetDimension() != WGPUTextureViewDimension_2D,
                    "The external texture plane (%s) dimension (%s) is not 2D.", view,
                    static_cast<wgpu::TextureViewDimension>(view->GetDimension()));
    VORN_INVALID_IF(view->GetLevelCount() > 1,
                    "The external texture plane (%s) mip level count (%u) is not 1.", view,
                    view->GetLevelCount());
    VORN_INVALID_IF(texture->GetSampleCount() != 1,
                    "The external texture plane (%s) sample count (%u) is not one.", view,
                    texture->GetSampleCount());
    return {};
}

// The component count decides the role a plane can play: callers pass 4 for a lone plane, 1 for
// plane 0 of a pair and 2 for plane 1.
MaybeError ValidatePlaneFormat(const Format& format, uint32_t components) {
    const auto name = static_cast<wgpu::TextureFormat>(format.format);
    VORN_INVALID_IF(!format.IsColor(), "The format (%s) is not a color format.", name);
    // Integer formats such as R8Uint fail here, and so does R32Float when the device does not list
    // Float among its sample types.
    VORN_INVALID_IF(
        !HasAny(format.GetAspectInfo(Aspect::Color).supportedSampleTypes, SampleTypeBit::Float),
        "The format (%s) is not filterable float.", name);
    VORN_INVALID_IF(format.componentCount != components,
                    "The format (%s) component count (%u) is not %u.", name, format.componentCount,
                    components);
    return {};
}

}  // namespace

// The order of the checks decides which message a descriptor with several mistakes produces:
// object and pointers first, then plane properties, then formats, and the visible rectangle last.
// The first failure returns at once.
MaybeError ValidateExternalTextureDescriptor(const DeviceBase* device,
                                             const WGPUExternalTextureDescriptor* descriptor) {
    const auto* plane0 = reinterpret_cast<const TextureViewBase*>(descriptor->plane0);
    // Has to come before any use of plane0, because a null plane is reported here and the calls
    // below dereference the view.
    VORN_TRY(device->ValidateObject(plane0));
    VORN_INVALID_IF(descriptor->gamutConversionMatrix == nullptr,
                    "The gamut conversion matrix must be non-null.");
    VORN_INVALID_IF(descriptor->srcTransferFunctionParameters == nullptr,
                    "The source transfer function parameters must be non-null.");
    VORN_INVALID_IF(descriptor->dstTransferFunctionParameters == nullptr,
                    "The destination transfer function parameters must be non-null.");
    VORN_TRY(ValidateExternalTexturePlane(plane0));

    // A non-null plane1 is what makes the texture two-plane. The YUV matrix is required in this
    // branch only; with a single plane it may be null or set.
    if (descriptor->plane1 != nullptr) {
        const auto* plane1 = reinterpret_cast<const TextureViewBase*>(descriptor->plane1);
        VORN_INVALID_IF(descriptor->yuvToRgbConversionMatrix == nullptr,
                        "When more than one plane is set, the YUV-to-RGB conversion matrix must be "
                        "non-null.");
        VORN_TRY(device->ValidateObject(plane1));
        VORN_TRY(ValidateExternalTexturePlane(plane1));
        VORN_TRY_CONTEXT(ValidatePlaneFormat(plane0->GetFormat(), 1),
                         "validating the format of plane 0 (%s)", plane0);
        VORN_TRY_CONTEXT(ValidatePlaneFormat(plane1->GetFormat(), 2),
                         "validating the format of plane 1 (%s)", plane1);
    } else {
        // A lone plane has to carry all four channels itself, so R8Unorm is refused here although
        // it is the right format for plane 0 of a pair.
        VORN_TRY_CONTEXT(ValidatePlaneFormat(plane0->GetFormat(), 4),
                         "validating the format of plane 0 (%s)", plane0);
    }

    const WGPUExtent2D& size = descriptor->visibleSize;
    const WGPUOrigin2D& origin = descriptor->visibleOrigin;
    VORN_INVALID_IF(size.width == 0 || size.height == 0,
                    "VisibleSize %s have 0 on width or height.", &size);
    // The visible rectangle is measured in texels of plane 0; the size of plane 1 takes no part in
    // these checks.
    const uint32_t width = plane0->GetTexture()->GetWidth();
    const uint32_t height = plane0->GetTexture()->GetHeight();
    VORN_INVALID_IF(size.width > width || size.height > height,
                    "VisibleSize %s is exceed the texture size, defined by Plane0 size (%u, %u).",
                    &size, width, height);
    // The subtractions are unsigned and cannot wrap, because the check above has already shown
    // that the size fits. Comparing this way also avoids origin + size, which could overflow. With
    // width 4 and size 3 the largest origin.x accepted is 1.
    VORN_INVALID_IF(origin.x > width - size.width || origin.y > height - size.height,
                    "VisibleRect[Origin: %s, Size: %s] is exceed the texture size, defined by "
                    "Plane0 size (%u, %u).",
                    &origin, &size, width, height);
    return {};
}

// Divides by the plane size, so both dimensions must be nonzero. The input coordinates run from 0
// to 1 over the visible rectangle, and the result is normalized to the whole of plane 0.
std::array<float, 6> ComputeExternalTextureCoordinateTransform(
    const WGPUExternalTextureDescriptor& descriptor,
    uint32_t plane0_width,
    uint32_t plane0_height) {
    const float width = static_cast<float>(plane0_width);
    const float height = static_cast<float>(plane0_height);
    const float xs = static_cast<float>(descriptor.visibleSize.width) / width;
    const float ys = static_cast<float>(descriptor.visibleSize.height) / height;
    const float xo = static_cast<float>(descriptor.visibleOrigin.x) / width;
    const float yo = static_cast<float>(descriptor.visibleOrigin.y) / height;
    // The sign turns the flipped axis around, and the terms 0.5 ± 0.5 s turn it into an offset of
    // 0 or 1 extents. Unrotated with flip, s is -1, so v' = -ys v + ys + yo: v = 0 lands on the
    // bottom edge and v = 1 on the top edge.
    const float s = descriptor.flipY ? -1.0f : 1.0f;
    switch (descriptor.rotation) {
        case WGPUExternalTextureRotation_Rotate90Degrees:
            // Here u drives v' and v drives u'. For an 8x4 plane with origin (2, 1), size (4, 2)
            // and no flip, this gives {0, 0.5, -0.5, 0, 0.75, 0.25}: the point (0, 0) maps to
            // (0.75, 0.25) and (0, 1) maps to (0.25, 0.25).
            return {0.0f, ys, -s * xs, 0.0f, xs * (0.5f + 0.5f * s) + xo, yo};
        case WGPUExternalTextureRotation_Rotate180Degrees:
            return {-xs, 0.0f, 0.0f, -s * ys, xs + xo, ys * (0.5f + 0.5f * s) + yo};
        case WGPUExternalTextureRotation_Rotate270Degrees:
            return {0.0f, -ys, s * xs, 0.0f, xs * (0.5f - 0.5f * s) + xo, ys + yo};
        // Takes the unrotated case and also values outside the enum, so an unexpected rotation
        // still yields a usable transform.
        default:
            return {xs, 0.0f, 0.0f, s * ys, xo, ys * (0.5f - 0.5f * s) + yo};
    }
}

// Copies the visible rectangle, so the getters do not depend on the caller's descriptor. The
// planes and the buffer are filled in by Initialize, which can fail and report it, as a
// constructor cannot.
ExternalTextureBase::ExternalTextureBase(DeviceBase* device,
                                         const WGPUExternalTextureDescriptor* descriptor)
    : ApiObjectBase(device, descriptor->label),
      visible_origin_(descriptor->visibleOrigin),
      visible_size_(descriptor->visibleSize),
      state_(State::Active) {
    TrackInDevice();
}

// An error object starts out Destroyed with empty views and no buffer, so the state check alone
// keeps it out of a submit.
ExternalTextureBase::ExternalTextureBase(DeviceBase* device, ErrorTag tag, const char* label)
    : ApiObjectBase(device, tag, label), state_(State::Destroyed) {}

ExternalTextureBase::~ExternalTextureBase() = default;

// If Initialize fails, the local reference is dropped with the half-built object and the caller
// receives just the error.
ResultOrError<Ref<ExternalTextureBase>> ExternalTextureBase::Create(
    DeviceBase* device,
    const WGPUExternalTextureDescriptor* descriptor) {
    Ref<ExternalTextureBase> texture = AcquireRef(new ExternalTextureBase(device, descriptor));
    VORN_TRY(texture->Initialize(device, descriptor));
    return texture;
}

MaybeError ExternalTextureBase::Initialize(DeviceBase* device,
                                           const WGPUExternalTextureDescriptor* descriptor) {
    auto* plane0 = reinterpret_cast<TextureViewBase*>(descriptor->plane0);
    // Storing into a Ref keeps the view referenced for as long as this object lives, even after
    // the caller releases its own handle.
    texture_views_[0] = plane0;
    if (descriptor->plane1 != nullptr) {
        texture_views_[1] = reinterpret_cast<TextureViewBase*>(descriptor->plane1);
    } else {
        // A single-plane texture still fills slot 1, so code that binds the planes finds a view
        // there whatever the plane count.
        VORN_TRY_ASSIGN(texture_views_[1],
                        device->GetOrCreatePlaceholderTextureViewForExternalTexture());
    }

    WGPUBufferDescriptor buffer = {};
    buffer.label = "Vorn_External_Texture_Params_Buffer";
    buffer.usage = WGPUBufferUsage_CopyDst | WGPUBufferUsage_Uniform;
    buffer.size = kExternalTextureParamsBufferSize;
    VORN_TRY_ASSIGN(params_buffer_, device->CreateBuffer(&buffer));

    // Zeroing the record first gives defined values to the padding, the eighth float of each
    // transfer function and the YUV matrix of a single-plane texture.
    ExternalTextureParams params = {};
    const bool two_planes = descriptor->plane1 != nullptr;
    params.numPlanes = two_planes ? 2 : 1;
    params.doYuvToRgbConversionOnly = descriptor->doYuvToRgbConversionOnly ? 1 : 0;
    if (two_planes && descriptor->yuvToRgbConversionMatrix != nullptr) {
        std::memcpy(params.yuvToRgbConversionMatrix, descriptor->yuvToRgbConversionMatrix,
                    sizeof(params.yuvToRgbConversionMatrix));
    }
    // The transfer functions are G, A, B, C, D, E, F and a zero padding member; the matrix has
    // three columns of three, each padded to four.
    if (descriptor->srcTransferFunctionParameters != nullptr) {
        // Seven floats, not sizeof of the eight-float member: the caller's array holds seven, and
        // a larger copy would read past its end.
        std::memcpy(params.gammaDecodeParams, descriptor->srcTransferFunctionParameters,
                    7 * sizeof(float));
    }
    if (descriptor->dstTransferFunctionParameters != nullptr) {
        std::memcpy(params.gammaEncodeParams, descriptor->dstTransferFunctionParameters,
                    7 * sizeof(float));
    }
    if (descriptor->gamutConversionMatrix != nullptr) {
        for (int column = 0; column < 3; ++column) {
            for (int row = 0; row < 3; ++row) {
                // Spreads tightly packed columns over padded ones. Column 1, row 2 is read from
                // index 5 and written to index 6; indices 3, 7 and 11 stay zero.
                params.gamutConversionMatrix[4 * column + row] =
                    descriptor->gamutConversionMatrix[3 * column + row];
            }
        }
    }
    const TextureBase* plane0_texture = plane0->GetTexture();
    std::array<float, 6> transform = ComputeExternalTextureCoordinateTransform(
        *descriptor, plane0_texture->GetWidth(), plane0_texture->GetHeight());
    std::memcpy(params.coordTransformationMatrix, transform.data(), sizeof(transform));

    // Writes the 200 bytes of the record at offset 0; the last 8 bytes of the 208-byte buffer are
    // alignment padding and are not written here.
    VORN_TRY(device->GetQueue()->WriteBuffer(params_buffer_.Get(), 0, &params, sizeof(params)));
    return {};
}

Ref<ExternalTextureBase> ExternalTextureBase::MakeError(DeviceBase* device, const char* label) {
    return AcquireRef(new ExternalTextureBase(device, kError, label));
}

ObjectType ExternalTextureBase::GetType() const {
    return ObjectType::ExternalTexture;
}

void ExternalTextureBase::DestroyImpl() {
    state_ = State::Destroyed;
}

// Called at submit time because both the state and the plane textures can change after the object
// was bound.
MaybeError ExternalTextureBase::ValidateCanUseInSubmitNow() const {
    VORN_INVALID_IF(state_ != State::Active, "External texture %s used in a submit is not active.",
                    this);
    for (uint32_t i = 0; i < texture_views_.size(); ++i) {
        // The third slot is null and is skipped. The placeholder in slot 1 is checked like a real
        // plane.
        if (texture_views_[i] != nullptr) {
            VORN_TRY_CONTEXT(texture_views_[i]->GetTexture()->ValidateCanUseInSubmitNow(),
                             "Validate plane %u of %s can be used in a submit.", i, this);
        }
    }
    return {};
}

void ExternalTextureBase::APIDestroy() {
    Destroy();
}

// Expiring demands the Active state, so a second Expire is an error, and so is one after Destroy.
MaybeError ExternalTextureBase::ValidateExpire() {
    VORN_TRY(GetDevice()->ValidateObject(this));
    VORN_INVALID_IF(state_ != State::Active, "%s is not active.", this);
    return {};
}

void ExternalTextureBase::APIExpire() {
    // ConsumedError reports a failure to the device and returns true, in which case the state is
    // left as it was.
    if (GetDevice()->ConsumedError(ValidateExpire(), InternalErrorType::None, "calling %s.Expire()",
                                   this)) {
        return;
    }
    state_ = State::Expired;
}

// Looser than the check for Expire: an active texture may be refreshed again, which changes
// nothing, and an expired one comes back. A destroyed one cannot be revived.
MaybeError ExternalTextureBase::ValidateRefresh() {
    VORN_TRY(GetDevice()->ValidateObject(this));
    VORN_INVALID_IF(state_ == State::Destroyed, "%s is destroyed.", this);
    return {};
}

void ExternalTextureBase::APIRefresh() {
    if (GetDevice()->ConsumedError(ValidateRefresh(), InternalErrorType::None,
                                   "calling %s.Refresh()", this)) {
        return;
    }
    state_ = State::Active;
}

}  // namespace vorn::native
