// CallTargetSignature comparison, hashing and parameter lookup, and CallTarget's parameters.

#include "kest/lang/wgsl/sem/call_target.h"

#include "kest/lang/wgsl/sem/parameter.h"
#include "kest/utils/ice/ice.h"
#include "kest/utils/math/hash.h"

namespace kest::sem {

// Implements the signature of a callable and the target that owns its parameters. Signatures
// compare and hash by return type, parameter types and roles, so separately made but matching
// overloads can be recognised as one. CallTarget fills its signature through AddParameter, which
// sets the owner and appends in one step.
CallTargetSignature::CallTargetSignature() = default;

CallTargetSignature::CallTargetSignature(const core::type::Type* ret,
                                         VectorRef<const sem::Parameter*> params)
    : return_type(ret), parameters(params) {}

CallTargetSignature::CallTargetSignature(const CallTargetSignature&) = default;

CallTargetSignature::~CallTargetSignature() = default;

CallTargetSignature& CallTargetSignature::operator=(const CallTargetSignature&) = default;

// Searches in declaration order and stops at the first match, so with roles texture, coords,
// coords a search for coords gives 1.
int32_t CallTargetSignature::IndexOf(core::ParameterUsage usage) const {
    for (size_t i = 0; i < parameters.Length(); i++) {
        if (parameters[i] != nullptr && parameters[i]->Usage() == usage) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

bool CallTargetSignature::operator==(const CallTargetSignature& other) const {
    // Checking the lengths first lets the loop below index both lists with one counter.
    if (return_type != other.return_type || parameters.Length() != other.parameters.Length()) {
        return false;
    }
    for (size_t i = 0; i < parameters.Length(); i++) {
        const sem::Parameter* a = parameters[i];
        const sem::Parameter* b = other.parameters[i];
        // Also settles the case of two null parameters, so the next test needs to reject just a
        // single null.
        if (a == b) {
            continue;
        }
        if (a == nullptr || b == nullptr || a->Type() != b->Type() || a->Usage() != b->Usage()) {
            return false;
        }
    }
    return true;
}

// Mixes in the same properties that == compares, in a fixed order: the parameter count, each type
// and role, then the return type. A property added to one must be added to the other, or equal
// signatures could hash differently.
uint64_t CallTargetSignature::HashCode() const {
    uint64_t hash = Hash(static_cast<uint64_t>(parameters.Length()));
    for (const sem::Parameter* parameter : parameters) {
        // A missing parameter hashes as a null type of the last role, which no real one has.
        const core::type::Type* type = parameter ? parameter->Type() : nullptr;
        const core::ParameterUsage usage =
            parameter ? parameter->Usage() : core::ParameterUsage::kNone;
        hash = HashCombine(hash, type, usage);
    }
    return Hash(hash, return_type);
}

CallTarget::CallTarget(core::EvaluationStage stage, bool must_use)
    : stage_(static_cast<uint8_t>(stage)), must_use_(must_use) {}

CallTarget::CallTarget(const core::type::Type* return_type,
                       VectorRef<const sem::Parameter*> parameters,
                       core::EvaluationStage stage,
                       bool must_use)
    : stage_(static_cast<uint8_t>(stage)), must_use_(must_use) {
    signature_.return_type = return_type;
    signature_.parameters.Reserve(parameters.Length());
    for (const sem::Parameter* parameter : parameters) {
        // The parameters are made just before their target, which takes ownership of them.
        AddParameter(const_cast<sem::Parameter*>(parameter));
    }
    // Asserted last, so the signature is already filled in when a null return type is reported.
    KEST_ASSERT(return_type);
}

// Copies the parameter pointers without going through AddParameter, which is why their owner does
// not change.
CallTarget::CallTarget(const CallTarget&) = default;

void CallTarget::AddParameter(sem::Parameter* parameter) {
    // A null parameter has no owner to set but is still appended, so later parameters keep their
    // indices.
    if (parameter != nullptr) {
        parameter->SetOwner(this);
    }
    signature_.parameters.Push(parameter);
}

}  // namespace kest::sem
