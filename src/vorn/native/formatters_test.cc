// Tests of the message formatters: error kinds, flags, structures, objects and descriptors.

#include "vorn/native/formatters.h"

#include <bitset>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace vorn::native {

// Stand-ins for the frontend's objects, with only what the formatters read. They live in the
// frontend's namespace, where the formatting library looks for their conversions.

class StubObject {
  public:
    // An object is valid unless the third argument says otherwise, so the tests name the flag only
    // for error objects.
    StubObject(ObjectType type, std::string label, bool error = false)
        : type_(type), label_(std::move(label)), error_(error) {}
    virtual ~StubObject() = default;

    bool IsError() const { return error_; }
    const std::string& GetLabel() const { return label_; }
    // Appends only the text between the brackets; the conversion for API objects writes "[",
    // "Invalid " and "]" around it. Being virtual, it lets a derived object add its own part
    // inside the same brackets.
    virtual void FormatLabel(absl::FormatSink* sink) const {
        AppendObjectLabelForm(sink, type_, label_);
    }

  private:
    ObjectType type_;
    std::string label_;
    bool error_;
};

// Meets the same concept as its base, since the conversion needs only IsError and FormatLabel, and
// adds the texture's label form after its own: TextureView "v" of Texture "t".
class StubTextureView : public StubObject {
  public:
    StubTextureView(std::string label, const StubObject* texture, bool error = false)
        : StubObject(ObjectType::TextureView, std::move(label), error), texture_(texture) {}

    void FormatLabel(absl::FormatSink* sink) const override {
        StubObject::FormatLabel(sink);
        // The error test comes first, so an error view never touches its texture. A valid view
        // dereferences the pointer without a null check and therefore must have a texture. An
        // unlabelled texture adds nothing, not even its kind.
        if (!IsError() && !texture_->GetLabel().empty()) {
            sink->Append(" of ");
            // Calling FormatLabel directly, not formatting with "%s", keeps the nested text free
            // of brackets, and of "Invalid " if the texture is an error object.
            texture_->FormatLabel(sink);
        }
    }

  private:
    // Borrowed: the texture must outlive any formatting of a valid view.
    const StubObject* texture_;
};

// Serves both command buffers and render bundles, as the caller passes its kind as well as the
// encoder's. It keeps the encoder's kind and label by value, so its text does not depend on an
// encoder object being alive.
class StubCommandBuffer : public StubObject {
  public:
    StubCommandBuffer(ObjectType type,
                      std::string label,
                      ObjectType encoder_type,
                      std::string encoder_label)
        : StubObject(type, std::move(label)),
          encoder_type_(encoder_type),
          encoder_label_(std::move(encoder_label)) {}

    void FormatLabel(absl::FormatSink* sink) const override {
        StubObject::FormatLabel(sink);
        // Without an encoder label the whole " from ..." part is dropped, including the encoder's
        // kind.
        if (!encoder_label_.empty()) {
            sink->Append(
                absl::StrFormat(" from %s \"%s\"", ObjectTypeName(encoder_type_), encoder_label_));
        }
    }

  private:
    ObjectType encoder_type_;
    std::string encoder_label_;
};

// Answers true for one index only. A formatter that asked for any other feature would get false,
// and the expectations with the feature switched on would fail.
struct StubDevice {
    bool has_msaa_feature = false;
    bool HasFeature(uint32_t index) const {
        return index == detail::kMSAARenderToSingleSampledFeatureIndex && has_msaa_feature;
    }
};

// Offers every call that FormattableAttachmentState requires. It has neither IsError nor
// FormatLabel, so the conversion for API objects does not compete for it and the attachment state
// conversion is chosen.
struct StubAttachmentState {
    // A bitset is not an integral type, so IsSlotUsed reads it with mask[slot] instead of
    // shifting. Its eight bits match the eight slots that the conversion walks.
    std::bitset<8> color_mask;
    wgpu::TextureFormat color_formats[8] = {};
    // Undefined doubles as "no attachment": HasDepthStencilAttachment is derived from this field,
    // so the two cannot disagree.
    wgpu::TextureFormat depth_stencil = wgpu::TextureFormat::Undefined;
    uint32_t sample_count = 1;
    bool msaa_render_to_single_sampled = false;
    bool pixel_local_storage = false;
    std::vector<wgpu::TextureFormat> storage_slots;
    // Held by value, so the pointer from GetDevice is valid as long as the state is, and a test
    // can switch the feature on between two conversions.
    StubDevice device;

    const std::bitset<8>& GetColorAttachmentsMask() const { return color_mask; }
    wgpu::TextureFormat GetColorAttachmentFormat(size_t slot) const { return color_formats[slot]; }
    bool HasDepthStencilAttachment() const {
        return depth_stencil != wgpu::TextureFormat::Undefined;
    }
    wgpu::TextureFormat GetDepthStencilFormat() const { return depth_stencil; }
    uint32_t GetSampleCount() const { return sample_count; }
    bool IsMSAARenderToSingleSampledEnabled() const { return msaa_render_to_single_sampled; }
    bool HasPixelLocalStorage() const { return pixel_local_storage; }
    const std::vector<wgpu::TextureFormat>& GetStorageAttachmentSlots() const {
        return storage_slots;
    }
    const StubDevice* GetDevice() const { return &device; }

    // Sets the bit and the format together. The conversion reads a format only where the bit is
    // set, so a format stored without its bit would not show up.
    void Use(size_t slot, wgpu::TextureFormat format) {
        // The bit goes first: bitset::set throws for a slot of 8 or more, before the array below
        // could be written out of range.
        color_mask.set(slot);
        color_formats[slot] = format;
    }
};

// Public fields, because FormattableBindingInfo names fields and not methods, and the conversion
// takes the entry by reference, not by pointer. All four layouts exist at once; bindingType alone
// decides which one is printed.
struct StubBindingInfo {
    uint32_t binding = 0;
    wgpu::ShaderStage visibility = wgpu::ShaderStage::None;
    // Zero is the buffer kind, so a default entry prints its buffer layout.
    BindingInfoType bindingType = {};
    WGPUBufferBindingLayout buffer = {};
    WGPUSamplerBindingLayout sampler = {};
    WGPUTextureBindingLayout texture = {};
    WGPUStorageTextureBindingLayout storageTexture = {};
};

namespace {

// The format string is checked against T at compile time, so a type without an "%s" conversion
// does not build here. Pointers are passed on as pointers, which is the form that the object and
// structure conversions take.
template <typename T>
std::string S(const T& value) {
    return absl::StrFormat("%s", value);
}

TEST(Formatters, InternalErrorTypesPrintTheirKinds) {
    auto type = [](uint32_t bits) { return S(static_cast<InternalErrorType>(bits)); };
    EXPECT_EQ(type(0), "None");
    EXPECT_EQ(type(1), "Validation");
    EXPECT_EQ(type(8), "OutOfMemory");
    // 6 is 2 + 4, two bits, so the names are joined and put in parentheses; a single bit such as 8
    // prints bare.
    EXPECT_EQ(type(6), "(DeviceLost|Internal)");
    EXPECT_EQ(type(15), "(Validation|DeviceLost|Internal|OutOfMemory)");
    // Unnamed bits print nothing, but count towards the parentheses.
    EXPECT_EQ(type(16), "");
    // 17 is 16 + 1: two bits are set but only one has a name, so the parentheses enclose a single
    // name.
    EXPECT_EQ(type(17), "(Validation)");
    EXPECT_EQ(type(0xFFFFFFFF), "(Validation|DeviceLost|Internal|OutOfMemory)");

    // 10 is 2 + 8. The number comes out in decimal whichever integer conversion is used; a real
    // "%x" would give a and a real "%o" would give 12.
    auto ten = static_cast<InternalErrorType>(10);
    EXPECT_EQ(absl::StrFormat("%u %d %x %X %i %o", ten, ten, ten, ten, ten, ten),
              "10 10 10 10 10 10");
    // Combining two kinds with | still yields a value that finds this conversion, so a set of
    // allowed errors can be passed to a message directly.
    EXPECT_EQ(absl::StrFormat("handling unexpected error type %s when allowed errors are %s.",
                              InternalErrorType::Internal,
                              InternalErrorType::Validation | InternalErrorType::DeviceLost),
              "handling unexpected error type Internal when allowed errors are "
              "(Validation|DeviceLost).");
}

TEST(Formatters, InternalFlagSetsPrintNamesThenRemainingBits) {
    // The parameter has the enumeration's underlying type, uint8_t, so every bit pattern from 0 to
    // 0xff is a valid value to cast.
    auto aspect = [](uint8_t bits) { return S(static_cast<Aspect>(bits)); };
    EXPECT_EQ(aspect(0), "None");
    EXPECT_EQ(aspect(3), "Color|Depth");
    EXPECT_EQ(aspect(6), "Depth|Stencil");
    // A lone unnamed bit prints as bare hexadecimal, with no "0x" and no separator before it.
    EXPECT_EQ(aspect(8), "8");
    EXPECT_EQ(aspect(9), "Color|8");
    // 0x18 is 0x10 + 0x08. The remaining bits form one hexadecimal number; they are not listed one
    // by one, and decimal would read 24.
    EXPECT_EQ(aspect(0x18), "18");
    // The named bits take 1 + 2 + 4 = 7, and 0xff without 7 leaves f8.
    EXPECT_EQ(aspect(0xff), "Color|Depth|Stencil|f8");

    auto sample_types = [](uint8_t bits) { return S(static_cast<SampleTypeBit>(bits)); };
    EXPECT_EQ(sample_types(0), "None");
    EXPECT_EQ(sample_types(0x1f), "Float|UnfilterableFloat|Depth|Sint|Uint");
    // 0x22 is 0x20 + 0x02: the named bit comes first, then the rest as 20.
    EXPECT_EQ(sample_types(0x22), "UnfilterableFloat|20");
}

TEST(Formatters, InternalEnumerationsPrintBareNames) {
    // These names begin in lower case because they double as field names in the text of a bind
    // group layout entry, as in "buffer: { ... }".
    EXPECT_EQ(S(static_cast<BindingInfoType>(0)), "buffer");
    EXPECT_EQ(S(static_cast<BindingInfoType>(3)), "storageTexture");
    EXPECT_EQ(S(static_cast<BindingInfoType>(4)), "externalTexture");
    // 5 is the first number after externalTexture. An enumeration prints nothing for it, whereas a
    // flag set would print the unknown bits.
    EXPECT_EQ(S(static_cast<BindingInfoType>(5)), "");
    EXPECT_EQ(S(static_cast<SingleShaderStage>(1)), "Fragment");
    EXPECT_EQ(S(static_cast<SingleShaderStage>(3)), "");
    EXPECT_EQ(S(static_cast<InterStageComponentType>(3)), "f16");
    EXPECT_EQ(S(static_cast<PixelLocalMemberType>(2)), "f32");
    EXPECT_EQ(S(static_cast<PixelLocalMemberType>(3)), "");
    // The two component types number their integer kinds in opposite orders.
    EXPECT_EQ(S(static_cast<VertexFormatBaseType>(1)), "Uint");
    EXPECT_EQ(S(static_cast<TextureComponentType>(1)), "Sint");
    EXPECT_EQ(S(static_cast<InterpolationType>(0)), "Perspective");
    EXPECT_EQ(S(static_cast<InterpolationType>(2)), "Flat");
    // Here None is the name of the value 0, not the text of an empty flag set.
    EXPECT_EQ(S(static_cast<InterpolationSampling>(0)), "None");
    EXPECT_EQ(S(static_cast<InterpolationSampling>(3)), "Sample");
}

TEST(Formatters, ValueStructuresPrintTheirFields) {
    // Channels print in fixed notation with six decimals, so whole numbers carry zeros as well.
    WGPUColor color = {0.5, 1, 0, 0.25};
    EXPECT_EQ(S(&color), "[Color r:0.500000, g:1.000000, b:0.000000, a:0.250000]");
    // Values that are not finite print as the words nan, inf and -inf and do not make the
    // conversion fail.
    WGPUColor odd = {std::nan(""), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity(), -1.5};
    EXPECT_EQ(S(&odd), "[Color r:nan, g:inf, b:-inf, a:-1.500000]");
    // The cast gives the null pointer a type, and that type selects the conversion that prints
    // [null].
    EXPECT_EQ(S(static_cast<const WGPUColor*>(nullptr)), "[null]");

    WGPUExtent2D extent2d = {4, 5};
    EXPECT_EQ(S(&extent2d), "[Extent2D width:4, height:5]");
    // The largest 32-bit value shows that the field prints as unsigned; read as signed it would be
    // -1.
    WGPUExtent3D extent3d = {1, 2, 0xFFFFFFFF};
    EXPECT_EQ(S(&extent3d), "[Extent3D width:1, height:2, depthOrArrayLayers:4294967295]");
    WGPUOrigin2D origin2d = {7, 8};
    EXPECT_EQ(S(&origin2d), "[Origin2D x:7, y:8]");
    WGPUOrigin3D origin3d = {1, 0, 3};
    EXPECT_EQ(S(&origin3d), "[Origin3D x:1, y:0, z:3]");
    EXPECT_EQ(S(static_cast<const WGPUOrigin3D*>(nullptr)), "[null]");

    WGPUTextureDataLayout layout = {};
    // 4294967296 is 2^32, one more than 32 bits can hold, so an offset narrowed on its way to the
    // text would print as 0.
    layout.offset = 4294967296;
    layout.bytesPerRow = 0xFFFFFFFF;
    layout.rowsPerImage = 2;
    EXPECT_EQ(S(&layout),
              "[TextureDataLayout offset:4294967296, bytesPerRow:4294967295, rowsPerImage:2]");
    // A width pads nothing.
    EXPECT_EQ(absl::StrFormat("%40s", &origin2d), "[Origin2D x:7, y:8]");
}

// Prints an image copy record with the stand-in texture class in place of the frontend's.
struct CopyWithStubTexture {
    // Borrowed, and may be null: the conversion called with it prints [null] then.
    const WGPUImageCopyTexture* value;
};

// Declared in the namespace of its argument type, where the formatting library finds it by
// argument-dependent lookup.
StringFormatConvertResult AbslFormatConvert(const CopyWithStubTexture& copy,
                                            const absl::FormatConversionSpec& spec,
                                            absl::FormatSink* sink) {
    // The leading :: reaches the template in the global namespace, and the explicit argument
    // replaces its default texture class, so the handle is cast to StubObject.
    return ::AbslFormatConvert<StubObject>(copy.value, spec, sink);
}

TEST(Formatters, ImageCopyTexturesPrintTheirTextureAndOrigin) {
    StubObject texture(ObjectType::Texture, "t");
    WGPUImageCopyTexture copy = {};
    // The conversion casts the handle back to const StubObject*, so the pointer stored here must
    // be a StubObject pointer for the round trip to hold.
    copy.texture = reinterpret_cast<WGPUTexture>(&texture);
    copy.mipLevel = 3;
    copy.origin = {1, 2, 0};
    // The C value is cast to the C++ enumeration inside the conversion, which is why it prints
    // with its type prefix.
    copy.aspect = WGPUTextureAspect_DepthOnly;
    EXPECT_EQ(S(CopyWithStubTexture{&copy}),
              "[ImageCopyTexture texture: [Texture \"t\"], mipLevel: 3, origin: [Origin3D x:1, "
              "y:2, z:0], aspect: TextureAspect::DepthOnly]");

    // A null handle is left to the nested object conversion, so only the texture reads [null] and
    // the other fields still print. A null record, further down, is replaced as a whole.
    copy.texture = nullptr;
    EXPECT_EQ(S(CopyWithStubTexture{&copy}),
              "[ImageCopyTexture texture: [null], mipLevel: 3, origin: [Origin3D x:1, y:2, z:0], "
              "aspect: TextureAspect::DepthOnly]");
    EXPECT_EQ(S(CopyWithStubTexture{nullptr}), "[null]");
}

TEST(Formatters, EveryObjectKindPrintsValidErrorAndNull) {
    // Walks the numbers from 0 up to the count, which relies on the object kinds being numbered
    // without gaps.
    for (uint32_t kind = 0; kind < kObjectTypeCount; ++kind) {
        auto type = static_cast<ObjectType>(kind);
        std::string name = ObjectTypeName(type);
        // Adds the kind's name to any failure inside the loop, where the line alone would not tell
        // which kind it was.
        SCOPED_TRACE(name);
        StubObject labelled(type, "vb");
        StubObject unlabelled(type, "");
        StubObject error(type, "t", /*error=*/true);
        StubObject unlabelled_error(type, "", /*error=*/true);
        EXPECT_EQ(S(&labelled), "[" + name + " \"vb\"]");
        EXPECT_EQ(S(&unlabelled), "[" + name + "]");
        EXPECT_EQ(S(&error), "[Invalid " + name + " \"t\"]");
        EXPECT_EQ(S(&unlabelled_error), "[Invalid " + name + "]");
    }
    EXPECT_EQ(S(static_cast<const StubObject*>(nullptr)), "[null]");
}

TEST(Formatters, ObjectsPrintTheirKindAndLabel) {
    StubObject buffer(ObjectType::Buffer, "vb");
    StubObject texture(ObjectType::Texture, "t", /*error=*/true);
    // The label holds real double quotes and a backslash followed by n. All of them appear
    // unchanged, so a quote inside a label looks just like the closing one.
    StubObject quoted(ObjectType::Sampler, "say \"hi\"\\n");
    EXPECT_EQ(S(&buffer), "[Buffer \"vb\"]");
    EXPECT_EQ(S(&texture), "[Invalid Texture \"t\"]");
    EXPECT_EQ(S(&quoted), "[Sampler \"say \"hi\"\\n\"]");
    // The text is 13 characters long, so a width of 20 would add seven spaces if it were honoured;
    // the bar shows that none follow the text.
    EXPECT_EQ(absl::StrFormat("%20s|", &buffer), "[Buffer \"vb\"]|");
    // The conversion is declared for const T*, yet a pointer to a non-const object matches it too
    // and prints the object, not an address.
    StubObject* mutable_buffer = &buffer;
    EXPECT_EQ(absl::StrFormat("calling %s.Destroy().", mutable_buffer),
              "calling [Buffer \"vb\"].Destroy().");
}

TEST(Formatters, TextureViewsNameTheirTexture) {
    StubObject texture(ObjectType::Texture, "t");
    StubObject unlabelled_texture(ObjectType::Texture, "");
    // The views keep the addresses of the textures declared above them; since locals are destroyed
    // in reverse order, the textures outlive the views.
    StubTextureView view("v", &texture);
    StubTextureView unlabelled_view("", &texture);
    StubTextureView view_of_unlabelled("v", &unlabelled_texture);
    StubTextureView error_view("v", &texture, /*error=*/true);
    EXPECT_EQ(S(&view), "[TextureView \"v\" of Texture \"t\"]");
    // An empty view label removes only its own quotes; the texture part depends on the texture's
    // label alone.
    EXPECT_EQ(S(&unlabelled_view), "[TextureView of Texture \"t\"]");
    EXPECT_EQ(S(&view_of_unlabelled), "[TextureView \"v\"]");
    EXPECT_EQ(S(&error_view), "[Invalid TextureView \"v\"]");
    // One message mixes a flag set and an object: 6 is 2 + 4, hence Depth|Stencil without a type
    // prefix.
    EXPECT_EQ(
        absl::StrFormat("Multiple aspects (%s) selected in %s.", static_cast<Aspect>(6), &view),
        "Multiple aspects (Depth|Stencil) selected in [TextureView \"v\" of Texture \"t\"].");
}

TEST(Formatters, RecordedObjectsNameTheirEncoder) {
    StubCommandBuffer command_buffer(ObjectType::CommandBuffer, "cb", ObjectType::CommandEncoder,
                                     "enc");
    // An unlabelled bundle still names its encoder, because the two labels are tested separately.
    StubCommandBuffer bundle(ObjectType::RenderBundle, "", ObjectType::RenderBundleEncoder, "enc");
    StubCommandBuffer unnamed_encoder(ObjectType::CommandBuffer, "cb", ObjectType::CommandEncoder,
                                      "");
    EXPECT_EQ(S(&command_buffer), "[CommandBuffer \"cb\" from CommandEncoder \"enc\"]");
    EXPECT_EQ(S(&bundle), "[RenderBundle from RenderBundleEncoder \"enc\"]");
    EXPECT_EQ(S(&unnamed_encoder), "[CommandBuffer \"cb\"]");
}

// The device's conversion is instantiated with the device itself; its text is this.
struct DeviceForm {
    // Null means a null device, while an empty string means a device without a label; the two
    // print differently.
    const std::string* label;
};

StringFormatConvertResult AbslFormatConvert(const DeviceForm& device,
                                            const absl::FormatConversionSpec& spec,
                                            absl::FormatSink* sink) {
    // Calls the helper that the device template ends in, because that template accepts only types
    // derived from DeviceBase.
    detail::AppendDeviceForm(sink, device.label);
    return {true};
}

TEST(Formatters, TheDevicePrintsItsLabelAndNeverAsInvalid) {
    std::string main = "main";
    std::string none;
    EXPECT_EQ(S(DeviceForm{&main}), "[Device \"main\"]");
    EXPECT_EQ(S(DeviceForm{&none}), "[Device]");
    EXPECT_EQ(S(DeviceForm{nullptr}), "[null]");
}

TEST(Formatters, DescriptorsPrintTheirNameAndLabel) {
    // Zero initialisation leaves the label null, and a null label is left out. An empty but
    // non-null label prints as a pair of quotes, unlike the label of an object, which is dropped
    // when empty.
    WGPUBufferDescriptor buffer = {};
    EXPECT_EQ(S(&buffer), "[BufferDescriptor]");
    buffer.label = "";
    EXPECT_EQ(S(&buffer), "[BufferDescriptor \"\"]");
    buffer.label = "vertices";
    EXPECT_EQ(S(&buffer), "[BufferDescriptor \"vertices\"]");
    EXPECT_EQ(S(static_cast<const WGPUBufferDescriptor*>(nullptr)), "[null]");

    WGPUTextureViewDescriptor view = {};
    view.label = "v";
    WGPUSharedTextureMemoryDescriptor memory = {};
    WGPURenderBundleEncoderDescriptor bundle_encoder = {};
    bundle_encoder.label = "b";
    EXPECT_EQ(S(&view), "[TextureViewDescriptor \"v\"]");
    EXPECT_EQ(S(&memory), "[SharedTextureMemoryDescriptor]");
    EXPECT_EQ(S(&bundle_encoder), "[RenderBundleEncoderDescriptor \"b\"]");

    std::string main = "main";
    EXPECT_EQ(absl::StrFormat("calling %s.CreateBuffer(%s).", DeviceForm{&main}, &buffer),
              "calling [Device \"main\"].CreateBuffer([BufferDescriptor \"vertices\"]).");
}

TEST(Formatters, BindingLayoutsPrintTheirFields) {
    WGPUBufferBindingLayout buffer = {};
    buffer.type = WGPUBufferBindingType_Storage;
    // 2^40 is 1099511627776, which does not fit in 32 bits, so the text proves that the full width
    // is kept. The ull suffix is needed because shifting a plain int by 40 is undefined.
    buffer.minBindingSize = 1ull << 40;
    // The C field is a number, not a bool. Any nonzero value prints as 1, so 7 does not appear in
    // the text.
    buffer.hasDynamicOffset = 7;
    EXPECT_EQ(S(buffer),
              "{ type: BufferBindingType::Storage, hasDynamicOffset: 1, minBindingSize: "
              "1099511627776 }");
    WGPUSamplerBindingLayout sampler = {};
    sampler.type = WGPUSamplerBindingType_Comparison;
    EXPECT_EQ(S(sampler), "{ type: SamplerBindingType::Comparison }");
    WGPUTextureBindingLayout texture = {};
    texture.sampleType = WGPUTextureSampleType_Depth;
    // A C++ name cannot begin with a digit, so the 2DArray of the C interface prints as e2DArray.
    texture.viewDimension = WGPUTextureViewDimension_2DArray;
    texture.multisampled = 2;
    EXPECT_EQ(S(texture),
              "{ sampleType: TextureSampleType::Depth, viewDimension: "
              "TextureViewDimension::e2DArray, multisampled: 1 }");
    WGPUStorageTextureBindingLayout storage = {};
    storage.access = WGPUStorageTextureAccess_ReadWrite;
    storage.format = WGPUTextureFormat_R32Float;
    storage.viewDimension = WGPUTextureViewDimension_3D;
    EXPECT_EQ(S(storage),
              "{ access: StorageTextureAccess::ReadWrite, format: TextureFormat::R32Float, "
              "viewDimension: TextureViewDimension::e3D }");
}

TEST(Formatters, BindGroupLayoutEntriesPrintTheLayoutOfTheirKind) {
    // The same entry is reused to the end of the test and its fields accumulate, so each step also
    // shows that layouts left over from other kinds stay out of the text.
    StubBindingInfo entry;
    entry.visibility = wgpu::ShaderStage::Compute;
    entry.bindingType = static_cast<BindingInfoType>(0);
    entry.buffer.type = WGPUBufferBindingType_Storage;
    entry.sampler.type = WGPUSamplerBindingType_Filtering;  // not its kind: never printed
    EXPECT_EQ(S(entry),
              "{ binding: 0, visibility: ShaderStage::Compute, buffer: { type: "
              "BufferBindingType::Storage, hasDynamicOffset: 0, minBindingSize: 0 } }");

    entry.binding = 3;
    // With two stages the type prefix is written once, in front of the parentheses.
    entry.visibility = wgpu::ShaderStage::Vertex | wgpu::ShaderStage::Fragment;
    // Switching the kind to 1 brings out the Filtering sampler type set at the start and hides the
    // buffer layout, which is still filled in.
    entry.bindingType = static_cast<BindingInfoType>(1);
    EXPECT_EQ(S(entry),
              "{ binding: 3, visibility: ShaderStage::(Vertex|Fragment), sampler: { type: "
              "SamplerBindingType::Filtering } }");

    entry.bindingType = static_cast<BindingInfoType>(2);
    entry.texture.sampleType = WGPUTextureSampleType_Float;
    entry.texture.viewDimension = WGPUTextureViewDimension_2D;
    EXPECT_EQ(S(entry),
              "{ binding: 3, visibility: ShaderStage::(Vertex|Fragment), texture: { sampleType: "
              "TextureSampleType::Float, viewDimension: TextureViewDimension::e2D, multisampled: "
              "0 } }");

    entry.bindingType = static_cast<BindingInfoType>(3);
    entry.storageTexture.access = WGPUStorageTextureAccess_WriteOnly;
    entry.storageTexture.format = WGPUTextureFormat_RGBA8Unorm;
    entry.storageTexture.viewDimension = WGPUTextureViewDimension_2D;
    EXPECT_EQ(S(entry),
              "{ binding: 3, visibility: ShaderStage::(Vertex|Fragment), storageTexture: { "
              "access: StorageTextureAccess::WriteOnly, format: TextureFormat::RGBA8Unorm, "
              "viewDimension: TextureViewDimension::e2D } }");

    // An external texture entry converts successfully to empty text, without even its binding
    // number. The number 9, which names no kind, behaves the same way.
    entry.bindingType = static_cast<BindingInfoType>(4);
    EXPECT_EQ(S(entry), "");
    entry.bindingType = static_cast<BindingInfoType>(9);
    EXPECT_EQ(S(entry), "");
}

TEST(Formatters, AttachmentStatesListTheirSlots) {
    StubAttachmentState state;
    state.Use(0, wgpu::TextureFormat::RGBA8Unorm);
    // Slot 1 is skipped on purpose: it prints as Undefined so that positions in the list match
    // slot numbers. The list ends at the highest used slot, here 2, not at slot 7.
    state.Use(2, wgpu::TextureFormat::BGRA8Unorm);
    state.sample_count = 4;
    EXPECT_EQ(S(&state),
              "{ colorFormats: [TextureFormat::RGBA8Unorm, TextureFormat::Undefined, "
              "TextureFormat::BGRA8Unorm], sampleCount: 4 }");

    StubAttachmentState high_slot;
    high_slot.Use(2, wgpu::TextureFormat::R8Unorm);
    EXPECT_EQ(S(&high_slot),
              "{ colorFormats: [TextureFormat::Undefined, TextureFormat::Undefined, "
              "TextureFormat::R8Unorm], sampleCount: 1 }");

    StubAttachmentState depth_only;
    // With no colour slot in use the list is printed empty, not omitted, whereas the depth-stencil
    // part appears only when there is such an attachment.
    depth_only.depth_stencil = wgpu::TextureFormat::Depth24Plus;
    EXPECT_EQ(S(&depth_only),
              "{ colorFormats: [], depthStencilFormat: TextureFormat::Depth24Plus, sampleCount: "
              "1 }");
    EXPECT_EQ(S(static_cast<const StubAttachmentState*>(nullptr)), "[null]");
}

TEST(Formatters, AttachmentStatesShowRenderToSingleSampledOnlyWithTheFeature) {
    StubAttachmentState state;
    state.Use(0, wgpu::TextureFormat::RGBA8Unorm);
    // The state has the flag set but its device lacks the feature, so the flag is not printed. The
    // feature decides whether the field appears, and the flag only whether it reads 1 or 0.
    state.msaa_render_to_single_sampled = true;
    EXPECT_EQ(S(&state), "{ colorFormats: [TextureFormat::RGBA8Unorm], sampleCount: 1 }");
    state.device.has_msaa_feature = true;
    EXPECT_EQ(S(&state),
              "{ colorFormats: [TextureFormat::RGBA8Unorm], sampleCount: 1, "
              "msaaRenderToSingleSampled: 1 }");
    state.msaa_render_to_single_sampled = false;
    EXPECT_EQ(S(&state),
              "{ colorFormats: [TextureFormat::RGBA8Unorm], sampleCount: 1, "
              "msaaRenderToSingleSampled: 0 }");
}

TEST(Formatters, AttachmentStatesListTheirPixelLocalStorage) {
    StubAttachmentState state;
    state.Use(0, wgpu::TextureFormat::RGBA8Unorm);
    state.pixel_local_storage = true;
    // Each slot counts 4 bytes, used or not: three slots give 12, and slot 2 sits at 2 * 4 = 8.
    // The Undefined slot is left out of the list but keeps its place in the offsets. A comma
    // follows each listed item, the last one included.
    state.storage_slots = {wgpu::TextureFormat::R32Float, wgpu::TextureFormat::Undefined,
                           wgpu::TextureFormat::R32Uint};
    EXPECT_EQ(S(&state),
              "{ colorFormats: [TextureFormat::RGBA8Unorm], sampleCount: 1, "
              "totalPixelLocalStorageSize: 12, storageAttachments: [ {format: "
              "TextureFormat::R32Float, offset: 0}, {format: TextureFormat::R32Uint, offset: 8}, "
              "] }");
    // Two unused slots still add up to 8 bytes although the list is empty.
    state.storage_slots = {wgpu::TextureFormat::Undefined, wgpu::TextureFormat::Undefined};
    EXPECT_EQ(S(&state),
              "{ colorFormats: [TextureFormat::RGBA8Unorm], sampleCount: 1, "
              "totalPixelLocalStorageSize: 8, storageAttachments: [ ] }");
}

// Checked at run time, through the untyped entry, since a typed format refuses to compile.
template <typename T>
bool Accepts(const char* format, const T& value) {
    std::string out;
    // FormatUntyped returns false when the conversion character does not suit the argument. Only
    // that result matters here; the text in out is discarded.
    return absl::FormatUntyped(&out, absl::UntypedFormatSpec(format), {absl::FormatArg(value)});
}

TEST(Formatters, OnlyTheInternalErrorTypeAcceptsIntegerConversions) {
    StubObject buffer(ObjectType::Buffer, "vb");
    WGPUBufferDescriptor descriptor = {};
    WGPUColor color = {};
    // "%p" is included because objects, descriptors and structures are passed by pointer: their
    // own conversions accept only s, so not even the address can be printed.
    for (const char* format : {"%d", "%u", "%x", "%c", "%f", "%p"}) {
        SCOPED_TRACE(format);
        EXPECT_FALSE(Accepts(format, &buffer));
        EXPECT_FALSE(Accepts(format, &descriptor));
        EXPECT_FALSE(Accepts(format, &color));
        EXPECT_FALSE(Accepts(format, static_cast<Aspect>(1)));
    }
    EXPECT_TRUE(Accepts("%s", &buffer));
    EXPECT_TRUE(Accepts("%s", &descriptor));
    EXPECT_TRUE(Accepts("%u", InternalErrorType::Internal));
    // Integer conversions and "%s" are all that the error type adds; floating-point ones are still
    // refused.
    EXPECT_FALSE(Accepts("%f", InternalErrorType::Internal));
}

}  // namespace
}  // namespace vorn::native
