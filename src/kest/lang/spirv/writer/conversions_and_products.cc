// The classes of conversion operands, for the table of conversions and products.

#include "kest/lang/spirv/writer/conversions_and_products.h"

#include "kest/lang/core/type/type.h"

namespace kest::spirv::writer {

std::optional<ConversionClass> ConversionClassOf(const core::type::Type* type) {
    if (type == nullptr) {
        return std::nullopt;
    }
    if (type->IsFloatScalarOrVector()) {
        return ConversionClass::kFloat;
    }
    if (type->IsSignedIntegerScalarOrVector()) {
        return ConversionClass::kSigned;
    }
    if (type->IsUnsignedIntegerScalarOrVector()) {
        return ConversionClass::kUnsigned;
    }
    if (type->IsBoolScalarOrVector()) {
        return ConversionClass::kBool;
    }
    return std::nullopt;
}

}  // namespace kest::spirv::writer
