// ir::transform::InstructionCensus: a module's instructions of the classes that transforms look
// for, by class, kept up to date across a chain of transforms by walking only what is new.

#ifndef SRC_KEST_LANG_CORE_IR_TRANSFORM_INSTRUCTION_CENSUS_H_
#define SRC_KEST_LANG_CORE_IR_TRANSFORM_INSTRUCTION_CENSUS_H_

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <type_traits>

#include "kest/lang/core/ir/access.h"
#include "kest/lang/core/ir/binary.h"
#include "kest/lang/core/ir/construct.h"
#include "kest/lang/core/ir/convert.h"
#include "kest/lang/core/ir/core_builtin_call.h"
#include "kest/lang/core/ir/load_vector_element.h"
#include "kest/lang/core/ir/module.h"
#include "kest/lang/core/ir/store.h"
#include "kest/lang/core/ir/store_vector_element.h"
#include "kest/utils/containers/vector.h"

namespace kest::core::ir::transform {

/// The instructions of a module of each class below, in creation order, destroyed ones left out
/// as they are met. A transform walking the module's whole instruction arena touches every
/// instruction of a large module, in memory no cache holds any more; with a census, one walk
/// serves a chain of transforms over the same module, and each visits only the instructions of
/// its own classes. Before each use the census records the instructions created since its last
/// walk (they follow in the arena), so every transform sees all that the ones before it made.
/// The census holds pointers only: the module must outlive it and keep its arena meanwhile.
class InstructionCensus {
  public:
    /// The classes recorded. Each is final, so its list holds exactly what As<T>() finds.
    enum class Kind : uint8_t {
        kAccess,
        kBinary,
        kConstruct,
        kConvert,
        kCoreBuiltinCall,
        kLoadVectorElement,
        kStore,
        kStoreVectorElement,
    };
    static constexpr size_t kKindCount = 8;

    /// A recorded instruction and its position among all of the module's instructions, which
    /// orders instructions of different lists.
    struct Entry {
        Instruction* inst = nullptr;
        size_t ordinal = 0;
    };

    /// A census of `mod`, which walks nothing until it is first used.
    explicit InstructionCensus(Module& mod);

    /// Records the instructions created since the last walk.
    void Refresh();

    /// The recorded instructions of `kind` in creation order, as of the last Refresh(). Some may
    /// have been destroyed since.
    const Vector<Entry, 0>& Of(Kind kind) const { return lists_[static_cast<size_t>(kind)]; }

    /// The kind of the final class T.
    template <typename T>
    static constexpr Kind KindOf() {
        if constexpr (std::is_same_v<T, Access>) {
            return Kind::kAccess;
        } else if constexpr (std::is_same_v<T, Binary>) {
            return Kind::kBinary;
        } else if constexpr (std::is_same_v<T, Construct>) {
            return Kind::kConstruct;
        } else if constexpr (std::is_same_v<T, Convert>) {
            return Kind::kConvert;
        } else if constexpr (std::is_same_v<T, CoreBuiltinCall>) {
            return Kind::kCoreBuiltinCall;
        } else if constexpr (std::is_same_v<T, LoadVectorElement>) {
            return Kind::kLoadVectorElement;
        } else if constexpr (std::is_same_v<T, Store>) {
            return Kind::kStore;
        } else {
            static_assert(std::is_same_v<T, StoreVectorElement>, "a class the census records");
            return Kind::kStoreVectorElement;
        }
    }

    /// Calls `visit` with every live instruction of class T, after a Refresh(), in creation
    /// order. Instructions that `visit` creates are not visited; the ones it destroys are not
    /// visited afterwards.
    template <typename T, typename F>
    void ForEach(F&& visit) {
        Refresh();
        const Vector<Entry, 0>& list = Of(KindOf<T>());
        for (size_t i = 0; i < list.Length(); i++) {
            Instruction* inst = list[i].inst;
            if (inst->Alive()) {
                visit(static_cast<T*>(inst));
            }
        }
    }

    /// The live instructions of all of `kinds`, after a Refresh(), in creation order.
    Vector<Instruction*, 64> Gather(std::initializer_list<Kind> kinds);

  private:
    using Iterator = BlockAllocator<Instruction>::Iterator<false>;

    Module& mod_;
    /// The instructions walked so far, and the position of the last of them.
    size_t walked_ = 0;
    std::optional<Iterator> last_;
    Vector<Entry, 0> lists_[kKindCount];
};

/// `given`, or else a census of `mod` made for one transform alone.
class CensusOrOwn {
  public:
    CensusOrOwn(Module& mod, InstructionCensus* given) {
        census_ = given != nullptr ? given : &own_.emplace(mod);
    }
    CensusOrOwn(const CensusOrOwn&) = delete;
    CensusOrOwn& operator=(const CensusOrOwn&) = delete;

    InstructionCensus& operator*() const { return *census_; }
    InstructionCensus* operator->() const { return census_; }

  private:
    std::optional<InstructionCensus> own_;
    InstructionCensus* census_ = nullptr;
};

}  // namespace kest::core::ir::transform

#endif  // SRC_KEST_LANG_CORE_IR_TRANSFORM_INSTRUCTION_CENSUS_H_
