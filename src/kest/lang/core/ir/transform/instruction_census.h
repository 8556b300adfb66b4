// ir::transform::InstructionCensus: a module's instructions of the classes that transforms look
// for, by class, kept up to date across a chain of transforms by walking only what is new.

#ifndef SRC_KEST_LANG_CORE_IR_TRANSFORM_INSTRUCTION_CENSUS_H_
#define SRC_KEST_LANG_CORE_IR_TRANSFORM_INSTRUCTION_CENSUS_H_

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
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
/// as they are met. The module's instruction arena notes every instruction of these classes as
/// it is made (see InstructionArena); the census sorts the notes by class, so that each transform
/// of a chain over the same module visits only the instructions of its own classes. Before each
/// use the census reads the notes made since its last reading, so every transform sees all that
/// the ones before it made. The census holds pointers only: the module must outlive it and keep
/// its arena meanwhile.
class InstructionCensus {
  public:
    /// The classes recorded, as the arena notes them. Each is final, so its list holds exactly
    /// what As<T>() finds.
    using Kind = NotedClass;
    static constexpr size_t kKindCount = static_cast<size_t>(NotedClass::kNone);
    /// The entries a list holds in place: a small shader's lists need no heap block.
    static constexpr size_t kInlineEntries = 16;

    /// The recorded instructions of one class. The census writes each entry once, where a
    /// vector would first fill the room it grows by.
    class List {
      public:
        List() = default;
        List(const List&) = delete;
        List& operator=(const List&) = delete;

        size_t Length() const { return length_; }
        Instruction* operator[](size_t i) const { return data_[i]; }

      private:
        friend class InstructionCensus;

        /// Room for `n` entries, the ones set kept: at least twice the room before, so that the
        /// few notes of a later reading do not copy a long list each time.
        void Reserve(size_t n);

        Instruction** data_ = inline_;
        size_t length_ = 0;
        size_t capacity_ = kInlineEntries;
        std::unique_ptr<Instruction*[]> heap_;
        /// Set only up to the length.
        Instruction* inline_[kInlineEntries];
    };

    /// A census of `mod`, which walks nothing until it is first used.
    explicit InstructionCensus(Module& mod);

    /// Records the instructions noted since the last reading.
    void Refresh();

    /// The recorded instructions of `kind` in creation order, as of the last Refresh(). Some may
    /// have been destroyed since.
    const List& Of(Kind kind) const { return lists_[static_cast<size_t>(kind)]; }

    /// The kind of the final class T.
    template <typename T>
    static constexpr Kind KindOf() {
        static_assert(kNotedClassOf<T> != NotedClass::kNone, "a class the census records");
        static_assert(std::is_final_v<T>, "a recorded class has no subclasses");
        return kNotedClassOf<T>;
    }

    /// Calls `visit` with every live instruction of class T, after a Refresh(), in creation
    /// order. Instructions that `visit` creates are not visited; the ones it destroys are not
    /// visited afterwards.
    template <typename T, typename F>
    void ForEach(F&& visit) {
        Refresh();
        const List& list = Of(KindOf<T>());
        for (size_t i = 0; i < list.Length(); i++) {
            Instruction* inst = list[i];
            if (inst->Alive()) {
                visit(static_cast<T*>(inst));
            }
        }
    }

    /// The live instructions of all of `kinds`, in creation order: read from the arena's notes,
    /// which keep that order across the classes.
    Vector<Instruction*, 64> Gather(std::initializer_list<Kind> kinds);

  private:
    Module& mod_;
    /// The notes read so far, and where the reading stopped.
    size_t read_ = 0;
    InstructionArena::Position position_;
    List lists_[kKindCount];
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
