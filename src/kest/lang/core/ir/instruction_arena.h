// ir::InstructionArena: the arena of a module's instructions, which notes the instructions of the
// classes that transforms look for as they are made.

#ifndef SRC_KEST_LANG_CORE_IR_INSTRUCTION_ARENA_H_
#define SRC_KEST_LANG_CORE_IR_INSTRUCTION_ARENA_H_

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "kest/lang/core/ir/instruction.h"
#include "kest/utils/memory/block_allocator.h"

namespace kest::core::ir {

class Access;
class Binary;
class Construct;
class Convert;
class CoreBuiltinCall;
class LoadVectorElement;
class Store;
class StoreVectorElement;

/// The classes whose instructions the arena notes, in the order of the census's kinds (see
/// transform::InstructionCensus), and kNone for every other class.
enum class NotedClass : uint8_t {
    kAccess,
    kBinary,
    kConstruct,
    kConvert,
    kCoreBuiltinCall,
    kLoadVectorElement,
    kStore,
    kStoreVectorElement,
    kNone,
};

/// The noted class of instruction class U: the class itself, not its bases (each noted class is
/// final).
template <typename U>
inline constexpr NotedClass kNotedClassOf = NotedClass::kNone;
template <>
inline constexpr NotedClass kNotedClassOf<Access> = NotedClass::kAccess;
template <>
inline constexpr NotedClass kNotedClassOf<Binary> = NotedClass::kBinary;
template <>
inline constexpr NotedClass kNotedClassOf<Construct> = NotedClass::kConstruct;
template <>
inline constexpr NotedClass kNotedClassOf<Convert> = NotedClass::kConvert;
template <>
inline constexpr NotedClass kNotedClassOf<CoreBuiltinCall> = NotedClass::kCoreBuiltinCall;
template <>
inline constexpr NotedClass kNotedClassOf<LoadVectorElement> = NotedClass::kLoadVectorElement;
template <>
inline constexpr NotedClass kNotedClassOf<Store> = NotedClass::kStore;
template <>
inline constexpr NotedClass kNotedClassOf<StoreVectorElement> = NotedClass::kStoreVectorElement;

/// The arena that makes and owns every instruction of a module (see BlockAllocator). It also
/// notes each instruction of a noted class as it is made, with its class, in creation order: a
/// transform that looks for the instructions of a few classes then reads the notes instead of
/// walking every instruction of a large module, in memory no cache holds any more. The arena is
/// the only way to make instructions (its allocator is private), so no instruction of a noted
/// class is missing from the notes; destroyed ones stay in them, and a reader skips those.
///
/// A note is a 32-bit word: the class in the low three bits, and above them the instruction's
/// distance, in 8-byte units, from the first instruction of its page of notes; an instruction too
/// far from its page's first one starts a page. The pages are heap blocks of their own size
/// rather than room in the arena's blocks, whose ends a page that does not fit would leave
/// unused.
class InstructionArena : private BlockAllocator<Instruction> {
    using Base = BlockAllocator<Instruction>;

    struct Page;

  public:
    template <bool IS_CONST>
    using Iterator = Base::Iterator<IS_CONST>;

    /// Where a reader of the notes stopped: at the start before it read any.
    class Position {
      public:
        Position() = default;

      private:
        friend class InstructionArena;
        const Page* page_ = nullptr;
        uint32_t index_ = 0;
    };

    InstructionArena() = default;
    InstructionArena(InstructionArena&& other) noexcept : Base(std::move(other)) {
        TakePages(other);
    }
    InstructionArena& operator=(InstructionArena&& other) noexcept {
        if (this != &other) {
            ForgetFarLinks();
            Base::operator=(std::move(other));
            FreePages();
            TakePages(other);
        }
        return *this;
    }
    InstructionArena(const InstructionArena&) = delete;
    InstructionArena& operator=(const InstructionArena&) = delete;
    ~InstructionArena() {
        ForgetFarLinks();
        FreePages();
    }

    /// Constructs a U from `args` in the arena, notes it when its class is noted, and returns it.
    template <typename U, typename... ARGS>
    U* Create(ARGS&&... args) {
        U* inst = Base::template Create<U>(std::forward<ARGS>(args)...);
        if constexpr (kNotedClassOf<U> != NotedClass::kNone) {
            Note(inst, kNotedClassOf<U>);
        }
        return inst;
    }

    using Base::AllocateArray;
    using Base::Count;
    using Base::Objects;

    /// The instructions noted so far, and those of class `cls`.
    size_t NotedCount() const { return noted_before_ + CurrentCount(); }
    size_t NotedCount(NotedClass cls) const { return noted_of_[static_cast<size_t>(cls)]; }

    /// Calls `visit` with each instruction noted after `from`, and its class, in creation order,
    /// and moves `from` past them. Instructions that `visit` makes are not visited.
    template <typename F>
    void VisitNotedSince(Position& from, F&& visit) const {
        const Page* page = from.page_ != nullptr ? from.page_ : first_page_;
        uint32_t index = from.index_;
        const Page* const last = page_;
        const uint32_t last_count = CurrentCount();
        while (page != nullptr) {
            const uint32_t count = page == last ? last_count : page->count;
            const uint32_t* notes = page->Notes();
            for (; index < count; index++) {
                const uint32_t note = notes[index];
                visit(page->Instruction(note), static_cast<NotedClass>(note & kClassMask));
            }
            if (page == last) {
                break;
            }
            page = page->next;
            index = 0;
        }
        from.page_ = page;
        from.index_ = index;
    }

  private:
    static constexpr uint32_t kClassBits = 3;
    static constexpr uint32_t kClassMask = (1u << kClassBits) - 1;
    static_assert(static_cast<uint32_t>(NotedClass::kNone) <= kClassMask + 1);
    /// The room of the first page and the most a page has; each page has twice the room of the
    /// one before, so that a small module's notes take little.
    static constexpr uint32_t kFirstPageNotes = 64;
    static constexpr uint32_t kMostPageNotes = 4096;

    struct Page {
        Page* next;
        /// The address that the distances of the page count from.
        uintptr_t base;
        /// The notes of the page; the arena keeps the count of the current page apart.
        uint32_t count;
        uint32_t capacity;

        /// The notes follow the header in the page's room.
        uint32_t* Notes() {
            return reinterpret_cast<uint32_t*>(reinterpret_cast<uintptr_t>(this) + sizeof(Page));
        }
        const uint32_t* Notes() const { return const_cast<Page*>(this)->Notes(); }

        ir::Instruction* Instruction(uint32_t note) const {
            const intptr_t units = static_cast<int32_t>(note) >> kClassBits;
            return reinterpret_cast<ir::Instruction*>(base + static_cast<uintptr_t>(units * 8));
        }
    };
    static_assert(sizeof(Page) % alignof(uint32_t) == 0 && alignof(Page) <= 8);

    /// The notes of the current page.
    uint32_t CurrentCount() const {
        return page_ != nullptr
                   ? static_cast<uint32_t>((reinterpret_cast<uintptr_t>(free_) -
                                            reinterpret_cast<uintptr_t>(page_->Notes())) /
                                           sizeof(uint32_t))
                   : 0;
    }

    [[gnu::always_inline]] void Note(ir::Instruction* inst, NotedClass cls) {
        const intptr_t distance = static_cast<intptr_t>(reinterpret_cast<uintptr_t>(inst) - base_);
        // Whole units whose count fits the 29 bits above the class: one add and one compare for
        // the reach. Before the first page the room is empty, and the note goes to a new page.
        const uintptr_t reach = static_cast<uintptr_t>((distance >> 3) + (intptr_t{1} << 28));
        uint32_t* const slot = free_;
        noted_of_[static_cast<size_t>(cls)]++;
        if (slot != end_ && (distance & 7) == 0 && reach < (uintptr_t{1} << 29)) [[likely]] {
            *slot =
                (static_cast<uint32_t>(distance >> 3) << kClassBits) | static_cast<uint32_t>(cls);
            free_ = slot + 1;
            return;
        }
        NoteOnNewPage(inst, cls);
    }

    /// Note for an instruction that the current page has no room or no reach for.
    [[gnu::noinline]] void NoteOnNewPage(ir::Instruction* inst, NotedClass cls) {
        const uint32_t capacity =
            page_ == nullptr
                ? kFirstPageNotes
                : (page_->capacity < kMostPageNotes ? page_->capacity * 2 : kMostPageNotes);
        auto* page = new (::operator new (sizeof(Page) + size_t{capacity} * sizeof(uint32_t)))
            Page{nullptr, reinterpret_cast<uintptr_t>(inst), 0, capacity};
        if (page_ != nullptr) {
            page_->count = CurrentCount();
            noted_before_ += page_->count;
            page_->next = page;
        } else {
            first_page_ = page;
        }
        page_ = page;
        base_ = page->base;
        uint32_t* const notes = page->Notes();
        // The first instruction lies at the base itself: distance 0.
        notes[0] = static_cast<uint32_t>(cls);
        free_ = notes + 1;
        end_ = notes + capacity;
    }

    /// Erases the table entries of the instructions' links that reach too far (see NearLink),
    /// before the instructions go: a link's destruction erases nothing. Links rarely reach that
    /// far, and while none does, this is one look at the table's count.
    void ForgetFarLinks() {
        if (near_link_detail::AnyFar()) [[unlikely]] {
            for (ir::Instruction* inst : Objects()) {
                near_link_detail::EraseFarWithin(inst, sizeof(ir::Instruction));
            }
        }
    }

    void TakePages(InstructionArena& other) {
        first_page_ = std::exchange(other.first_page_, nullptr);
        page_ = std::exchange(other.page_, nullptr);
        base_ = std::exchange(other.base_, 0);
        free_ = std::exchange(other.free_, nullptr);
        end_ = std::exchange(other.end_, nullptr);
        noted_before_ = std::exchange(other.noted_before_, 0);
        for (size_t cls = 0; cls < kNotedClasses; cls++) {
            noted_of_[cls] = std::exchange(other.noted_of_[cls], 0);
        }
    }

    void FreePages() {
        for (Page* page = first_page_; page != nullptr;) {
            Page* const next = page->next;
            ::operator delete(static_cast<void*>(page));
            page = next;
        }
        first_page_ = nullptr;
        page_ = nullptr;
        base_ = 0;
        free_ = nullptr;
        end_ = nullptr;
        noted_before_ = 0;
        for (size_t& count : noted_of_) {
            count = 0;
        }
    }

    Page* first_page_ = nullptr;
    /// The current page, the base of its distances, and its next free note and end.
    Page* page_ = nullptr;
    uintptr_t base_ = 0;
    uint32_t* free_ = nullptr;
    uint32_t* end_ = nullptr;
    /// The notes of the pages before the current one.
    size_t noted_before_ = 0;
    /// The notes of each class.
    static constexpr size_t kNotedClasses = static_cast<size_t>(NotedClass::kNone);
    size_t noted_of_[kNotedClasses] = {};
};

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_INSTRUCTION_ARENA_H_
