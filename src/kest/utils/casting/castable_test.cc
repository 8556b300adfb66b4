// Tests of class records, hash-code masks, Is/As casts and Switch over a small class hierarchy.

#include "kest/utils/casting/castable.h"

#include <sys/mman.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest {
namespace {

// A small zoo:
//   CastableBase
//     Animal
//       Mammal
//         Dog
//           Puppy (final)
//         Cat
//       Bird (final)
//     Rock
class Animal : public Castable<Animal> {
  public:
    // The name is written out by hand without the unnamed namespace around the class. It feeds the
    // hash code and is what the tests and error messages compare, so changing the spelling changes
    // the class's bits too.
    KEST_CLASS_RECORD(kest::Animal);
    explicit Animal(int legs) : legs_(legs) {}
    int Legs() const { return legs_; }

  private:
    int legs_;
};

// The first argument of Castable is the class itself and the second its direct base; leaving the
// second out, as Animal and Rock do, hangs the class directly under CastableBase.
class Mammal : public Castable<Mammal, Animal> {
  public:
    KEST_CLASS_RECORD(kest::Mammal);
    // Base passes its argument on to Animal's constructor, so every mammal reports 4 legs. The Dog
    // case of Describe and the copy tests rely on that number.
    Mammal() : Base(4) {}
};

class Dog : public Castable<Dog, Mammal> {
  public:
    KEST_CLASS_RECORD(kest::Dog);
};

class Puppy final : public Castable<Puppy, Dog> {
  public:
    KEST_CLASS_RECORD(kest::Puppy);
};

class Cat : public Castable<Cat, Mammal> {
  public:
    KEST_CLASS_RECORD(kest::Cat);
};

class Bird final : public Castable<Bird, Animal> {
  public:
    KEST_CLASS_RECORD(kest::Bird);
    Bird() : Base(2) {}
};

class Rock : public Castable<Rock> {
  public:
    KEST_CLASS_RECORD(kest::Rock);
};

// Unrelated to the animals, whatever its hash bits turn out to be.
class DogImpostor : public Castable<DogImpostor> {
  public:
    KEST_CLASS_RECORD(kest::DogImpostor);
};

class TemplateRecord : public Castable<TemplateRecord> {
  public:
    // The name here is not the class's own identifier, which shows that a record takes its name
    // from the string given, template brackets included.
    KEST_CLASS_RECORD_NAMED(TemplateRecord, "kest::Template<kest::core::i32>");
};

TEST(ClassInfoTest, RecordsNameTheirClassAndBase) {
    const ClassInfo& root = ClassInfo::Of<CastableBase>();
    EXPECT_STREQ(root.name, "CastableBase");
    EXPECT_EQ(root.base, nullptr);

    const ClassInfo& puppy = ClassInfo::Of<Puppy>();
    EXPECT_STREQ(puppy.name, "kest::Puppy");
    // Records are compared by address throughout these tests: a class has one record, and identity
    // rather than the name decides which class it is.
    EXPECT_EQ(puppy.base, &ClassInfo::Of<Dog>());
    EXPECT_EQ(ClassInfo::Of<Dog>().base, &ClassInfo::Of<Mammal>());
    EXPECT_EQ(ClassInfo::Of<Mammal>().base, &ClassInfo::Of<Animal>());
    EXPECT_EQ(ClassInfo::Of<Animal>().base, &root);
    EXPECT_STREQ(ClassInfo::Of<TemplateRecord>().name, "kest::Template<kest::core::i32>");
}

TEST(ClassInfoTest, HashCodesHaveTwoBitsAndFullCodesCoverTheBaseChain) {
    const ClassInfo* records[] = {
        &ClassInfo::Of<CastableBase>(), &ClassInfo::Of<Animal>(), &ClassInfo::Of<Mammal>(),
        &ClassInfo::Of<Dog>(),          &ClassInfo::Of<Puppy>(),  &ClassInfo::Of<Cat>(),
        &ClassInfo::Of<Bird>(),         &ClassInfo::Of<Rock>(),
    };
    // For Puppy the loop below joins the codes of Puppy, Dog, Mammal, Animal and CastableBase, so
    // its full code has at most 10 bits set, and fewer where two classes happen to share a bit.
    for (const ClassInfo* record : records) {
        SCOPED_TRACE(record->name);
        EXPECT_EQ(std::popcount(record->hashcode), 2);
        uint64_t expected = 0;
        // The walk starts at the record itself, so a class's own bits belong to its full code, and
        // it ends after CastableBase, whose base is null.
        for (const ClassInfo* r = record; r != nullptr; r = r->base) {
            expected |= r->hashcode;
        }
        EXPECT_EQ(record->full_hashcode, expected);
    }
}

TEST(ClassInfoTest, HashCodesAreFixedAtCompileTime) {
    // Usable as constants, so no record is computed at run time.
    static_assert(std::popcount(ClassInfo::Of<Dog>().hashcode) == 2);
    // One step is enough here: Mammal's full code already holds the bits of Animal and
    // CastableBase, so Dog only adds its own two.
    static_assert(ClassInfo::Of<Dog>().full_hashcode ==
                  (ClassInfo::Of<Dog>().hashcode | ClassInfo::Of<Mammal>().full_hashcode));
    // The code depends only on the spelled-out name.
    static_assert(detail::ClassHashCode("kest::Dog") == ClassInfo::Of<Dog>().hashcode);
    // The checks above run while compiling, and a wrong one stops the build; at run time there is
    // nothing left to test.
    SUCCEED();
}

TEST(CastableTest, ObjectsCarryTheRecordOfTheirMostDerivedClass) {
    Puppy puppy;
    // Reading through an Animal reference makes sure the answer comes from what the object stores
    // and not from the static type of the expression.
    const Animal& as_animal = puppy;
    EXPECT_EQ(&as_animal.ClassRecord(), &ClassInfo::Of<Puppy>());
    EXPECT_EQ(as_animal.Legs(), 4);

    // A copy made through a base class is of the base class, not of the source's class.
    Mammal sliced = puppy;
    EXPECT_EQ(&sliced.ClassRecord(), &ClassInfo::Of<Mammal>());

    // Assignment keeps the target's class.
    Cat cat;
    // Going through the Mammal reference picks Mammal's assignment, with a Puppy as the source. If
    // assignment copied the stored record, the Cat would afterwards claim to be a Puppy.
    Mammal& cat_as_mammal = cat;
    cat_as_mammal = puppy;
    EXPECT_EQ(&cat.ClassRecord(), &ClassInfo::Of<Cat>());
}

// An object keeps its record as an offset from CastableBase's record; each class's offset is
// worked out once, and an object made before that (while the program starts) works it out itself.
// Either way every object reads back its own class's record, whatever the level of the class,
// the way the object was made, or the class's place among the records.
TEST(CastableTest, EveryClassRecordIsKeptExactly) {
    // One row per class. The offset comes from the per-class variable and the record from
    // ClassInfo::Of, so the loop can check the two against each other and against what the object
    // stores.
    struct Case {
        const char* name;
        const ClassInfo* record;
        int32_t offset;
        std::unique_ptr<CastableBase> object;
    };
    Case cases[] = {
        {"Animal", &ClassInfo::Of<Animal>(), detail::kRecordOffset<Animal>,
         std::make_unique<Animal>(6)},
        {"Mammal", &ClassInfo::Of<Mammal>(), detail::kRecordOffset<Mammal>,
         std::make_unique<Mammal>()},
        {"Dog", &ClassInfo::Of<Dog>(), detail::kRecordOffset<Dog>, std::make_unique<Dog>()},
        {"Puppy", &ClassInfo::Of<Puppy>(), detail::kRecordOffset<Puppy>, std::make_unique<Puppy>()},
        {"Cat", &ClassInfo::Of<Cat>(), detail::kRecordOffset<Cat>, std::make_unique<Cat>()},
        {"Bird", &ClassInfo::Of<Bird>(), detail::kRecordOffset<Bird>, std::make_unique<Bird>()},
        {"Rock", &ClassInfo::Of<Rock>(), detail::kRecordOffset<Rock>, std::make_unique<Rock>()},
        {"DogImpostor", &ClassInfo::Of<DogImpostor>(), detail::kRecordOffset<DogImpostor>,
         std::make_unique<DogImpostor>()},
        {"TemplateRecord", &ClassInfo::Of<TemplateRecord>(), detail::kRecordOffset<TemplateRecord>,
         std::make_unique<TemplateRecord>()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(&c.object->ClassRecord(), c.record);
        // The offset is a class's own: no other record has it, CastableBase's is 1, and none is
        // the offset of no record.
        EXPECT_NE(c.offset, detail::kAnchorOffset);
        EXPECT_NE(c.offset, detail::kNoRecordOffset);
        // These three checks close the circle: the object stores the class's offset, the offset
        // leads to the record, and the record leads back to the same offset.
        EXPECT_EQ(c.object->ClassRecordOffset(), c.offset);
        EXPECT_EQ(&detail::RecordAtOffset(c.offset), c.record);
        EXPECT_EQ(detail::RecordOffset(*c.record), c.offset);
        // Every pair is compared, a row with itself included, which makes 81 comparisons for the 9
        // rows. Equal offsets must mean equal records and the reverse, or two classes could be
        // taken for each other.
        for (const Case& other : cases) {
            EXPECT_EQ(c.offset == other.offset, c.record == other.record);
        }
    }
    EXPECT_EQ(&detail::RecordAtOffset(detail::kAnchorOffset), &ClassInfo::Of<CastableBase>());

    // Copies and moves carry the record of the class made, at every level.
    Puppy puppy;
    Puppy copy(puppy);
    // The moved-from object is looked at again in the loop below: a move must leave the record of
    // its source in place, since that object is still a Puppy and will still be destroyed as one.
    Puppy moved(std::move(copy));
    // Only the Dog part of the puppy is copied, so the new object must carry Dog's record and deny
    // being a Puppy.
    Dog sliced(puppy);
    for (const CastableBase* object :
         {static_cast<const CastableBase*>(&copy), static_cast<const CastableBase*>(&moved)}) {
        EXPECT_EQ(&object->ClassRecord(), &ClassInfo::Of<Puppy>());
        EXPECT_TRUE(object->Is<Puppy>());
    }
    EXPECT_EQ(&sliced.ClassRecord(), &ClassInfo::Of<Dog>());
    EXPECT_FALSE(sliced.Is<Puppy>());
}

// The reach of an offset: 2^31 steps of 8 bytes either way, less the step that would make an
// offset of 0.
TEST(CastableTest, RecordDistancesFitWithinTheReachOfAnOffset) {
    // Offsets count steps of 8 bytes from CastableBase's record, which itself has offset 1. A
    // distance d therefore gives d / 8 + 1: a distance of 0 gives 1, 8 gives 2 and -16 gives -1.
    constexpr intptr_t kStep = 8;
    // The largest distance gives the offset INT32_MAX: (2147483647 - 1) * 8 / 8 + 1 = 2147483647.
    // One step more no longer fits in 32 bits.
    constexpr intptr_t kMost = (intptr_t{INT32_MAX} - 1) * kStep;
    // The smallest distance gives INT32_MIN: (-2147483648 - 1) * 8 / 8 + 1 = -2147483648. The
    // added 1 is why the range reaches one step further down than up from the plain 32-bit limits.
    constexpr intptr_t kLeast = (intptr_t{INT32_MIN} - 1) * kStep;
    struct Case {
        intptr_t distance;
        bool fits;
    };
    // A distance of -8 is refused although it is tiny, because -8 / 8 + 1 is 0. 2^33 is 2^30 steps
    // and fits, while 2^40 is 2^37 steps and does not. The last two rows are multiples of 8 at the
    // ends of intptr_t, so they are refused for their size, and the check must cope with them
    // without overflowing.
    const Case cases[] = {
        {0, true},
        {kStep, true},
        {-kStep, false},
        {-2 * kStep, true},
        {intptr_t{1} << 33, true},
        {-(intptr_t{1} << 33), true},
        {kMost, true},
        {kLeast, true},
        {kMost + kStep, false},
        {kLeast - kStep, false},
        {intptr_t{1} << 40, false},
        {-(intptr_t{1} << 40), false},
        {INTPTR_MAX - 7, false},
        {INTPTR_MIN, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        EXPECT_EQ(detail::RecordDistanceFits(c.distance), c.fits);
    }
}

// Only a record of a separately loaded library could lie out of an offset's reach; one placed
// far off by hand stands for it. An object of such a class reads as CastableBase, and the class's
// own offset is that of no record.
TEST(CastableTest, ARecordOutOfReachIsReportedAndReadsAsCastableBase) {
    // The capture has to be in place before CheckedRecordOffset runs, as it collects the reported
    // error for the checks below.
    ICECaptureForTesting ice;
    // 2^36 bytes is 64 GiB, well past the reach of about 2^34 bytes, or 16 GiB. Clearing the low
    // 16 bits rounds the address down to a multiple of 64 KiB, which is page-aligned for page
    // sizes up to that.
    const uintptr_t far_off = (detail::RecordAnchor() + (uintptr_t{1} << 36)) & ~uintptr_t{0xFFFF};
    // Without MAP_FIXED the address is only a wish: the kernel may place the page elsewhere, but
    // it never replaces a mapping already there. That is why the distance is worked out again from
    // the address returned.
    void* page = mmap(reinterpret_cast<void*>(far_off), 4096, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    // The subtraction is done on unsigned values, where wrapping is defined; the cast then gives a
    // negative distance if the page lies below the anchor.
    const intptr_t distance =
        static_cast<intptr_t>(reinterpret_cast<uintptr_t>(page) - detail::RecordAnchor());
    if (detail::RecordDistanceFits(distance)) {
        // GTEST_SKIP returns from the test, so the page must be given back first.
        munmap(page, 4096);
        GTEST_SKIP() << "no page out of reach was free";
    }
    // The record is built in the mapped page itself, since its address is what is being tested.
    // The fields not listed get their default values.
    const ClassInfo* far =
        new (page) ClassInfo{&ClassInfo::Of<CastableBase>(), "kest::Far", uint64_t{3}, uint64_t{3}};
    // RecordOffset falls back to the offset of CastableBase without a word, which is why such an
    // object reads as the root; only CheckedRecordOffset below reports the problem and gives the
    // offset of no record.
    EXPECT_EQ(detail::RecordOffset(*far), detail::kAnchorOffset);
    EXPECT_TRUE(ice.Errors().empty());
    EXPECT_EQ(detail::CheckedRecordOffset(*far), detail::kNoRecordOffset);
    ASSERT_EQ(ice.Errors().size(), 1u);
    EXPECT_NE(ice.Errors()[0].find("the class record of kest::Far lies too far from the record of "
                                   "CastableBase to be kept as an offset"),
              std::string::npos);
    // A record within reach is not reported.
    EXPECT_EQ(detail::CheckedRecordOffset(ClassInfo::Of<Dog>()), detail::kRecordOffset<Dog>);
    EXPECT_EQ(ice.Errors().size(), 1u);
    munmap(page, 4096);
}

// Classes whose destructors log, for destruction through the records: a root without a virtual
// table, a class with a member to free, a class that adds a virtual table (which puts its
// CastableBase part after the table), and a class whose destructor is not public.
std::vector<std::string>& DestroyedLog() {
    // The log is created at the first call and lives on across tests, so entries from earlier
    // objects may still be in it. A test that compares it has to clear it right before the step it
    // watches.
    static std::vector<std::string> log;
    return log;
}

class Shell : public Castable<Shell> {
  public:
    KEST_CLASS_RECORD(kest::Shell);
    explicit Shell(std::string name) : name_(std::move(name)) {}
    // This destructor is not virtual, so destroying a derived object properly through a Shell or
    // CastableBase pointer depends on the record. The name in the entry also shows that the member
    // was still alive at that point.
    ~Shell() { DestroyedLog().push_back("Shell " + name_); }

  private:
    std::string name_;
};

class Snail : public Castable<Snail, Shell> {
  public:
    KEST_CLASS_RECORD(kest::Snail);
    // Base is built before trail_, so it must get a copy of the name; moving into Base would leave
    // trail_ with a moved-from string. Both log entries of a Snail thus carry the same name.
    explicit Snail(std::string name) : Base(name), trail_(std::move(name)) {}
    ~Snail() { DestroyedLog().push_back("Snail " + trail_); }

  private:
    std::string trail_;
};

class Hermit : public Castable<Hermit, Shell> {
  public:
    KEST_CLASS_RECORD(kest::Hermit);
    explicit Hermit(std::string name) : Base(std::move(name)) {}
    // This is the first virtual function in the chain. It gives Hermit a table pointer that Shell
    // lacks, so a pointer to the CastableBase part no longer equals the address of the whole
    // object.
    virtual ~Hermit() { DestroyedLog().push_back("Hermit"); }
    virtual int Claws() const { return 2; }
};

class Pearl final : public Castable<Pearl, Hermit> {
  public:
    KEST_CLASS_RECORD(kest::Pearl);
    explicit Pearl(std::string name) : Base(std::move(name)) {}
    ~Pearl() override { DestroyedLog().push_back("Pearl"); }
    // The value differs from Hermit's 2, so a test can tell whether a call through Hermit reached
    // Pearl's override.
    int Claws() const override { return 0; }
};

class Sealed : public Castable<Sealed> {
  public:
    KEST_CLASS_RECORD(kest::Sealed);

  protected:
    // With a protected destructor the record cannot destroy the object from outside, and its
    // destroy and delete_object must then be null. Callers have to allow for null there.
    ~Sealed() = default;
};

TEST(CastableTest, TheRootIsTheRecordAloneAndFollowsAVirtualTable) {
    // Four bytes is just the 32-bit record offset. A virtual destructor in the root would add a
    // table pointer to each object, which is why destruction goes through the records.
    static_assert(sizeof(CastableBase) == 4);
    static_assert(!std::has_virtual_destructor_v<CastableBase>);
    static_assert(!std::is_polymorphic_v<Shell> && std::is_polymorphic_v<Hermit>);
    Snail snail("a");
    Pearl pearl("b");
    // Gives the distance in bytes from the start of the whole object to one of its parts.
    const auto at = [](const void* part, const void* object) {
        return reinterpret_cast<uintptr_t>(part) - reinterpret_cast<uintptr_t>(object);
    };
    EXPECT_EQ(at(static_cast<const CastableBase*>(&snail), &snail), 0u);
    // The table pointer comes first in a Pearl, so its root part starts 8 bytes in on a 64-bit
    // platform. A cast down from the root has to take this off again, and the checks below would
    // catch a plain reinterpretation of the address.
    EXPECT_EQ(at(static_cast<const CastableBase*>(&pearl), &pearl), sizeof(void*));
    // Casts from the root give the object back, in either layout.
    const CastableBase* snail_base = &snail;
    const CastableBase* pearl_base = &pearl;
    EXPECT_EQ(As<Snail>(snail_base), &snail);
    EXPECT_EQ(As<Pearl>(pearl_base), &pearl);
    EXPECT_EQ(As<Hermit>(pearl_base), static_cast<const Hermit*>(&pearl));
    EXPECT_EQ(As<Shell>(pearl_base), static_cast<const Shell*>(&pearl));
    EXPECT_EQ(As<Hermit>(snail_base), nullptr);
    // The Snail case fails and the Hermit case matches, as a Pearl is a Hermit. The call to Claws
    // reaches Pearl's override, so the result is 10 + 0; Hermit's own version would give 12.
    EXPECT_EQ(Switch(
                  pearl_base, [](const Snail*) { return 1; },
                  [](const Hermit* hermit) { return 10 + hermit->Claws(); }),
              10);
    DestroyedLog().clear();
}

TEST(CastableTest, RecordsDestroyAndDeleteTheirOwnClass) {
    EXPECT_EQ(ClassInfo::Of<CastableBase>().destroy, nullptr);
    EXPECT_EQ(ClassInfo::Of<CastableBase>().delete_object, nullptr);
    EXPECT_EQ(ClassInfo::Of<Sealed>().destroy, nullptr);
    EXPECT_EQ(ClassInfo::Of<Sealed>().delete_object, nullptr);

    struct Case {
        const char* name;
        // Makes a new heap object on each call and hands it over as a pointer to the root, so
        // nothing in the static type says which class must be deleted.
        std::unique_ptr<CastableBase> (*make)();
        // Builds the object in the given storage and returns its root part. For Hermit and Pearl
        // this is not the address of the storage.
        CastableBase* (*place)(void* storage);
        // The expected entries, most derived class first, in the order C++ runs destructors. A
        // missing later entry would mean a base destructor was skipped.
        std::vector<std::string> destroyed;
    };
    const Case cases[] = {
        {"Shell",
         []() -> std::unique_ptr<CastableBase> { return std::make_unique<Shell>("s"); },
         [](void* storage) -> CastableBase* { return new (storage) Shell("s"); },
         {"Shell s"}},
        {"Snail",
         []() -> std::unique_ptr<CastableBase> { return std::make_unique<Snail>("t"); },
         [](void* storage) -> CastableBase* { return new (storage) Snail("t"); },
         {"Snail t", "Shell t"}},
        {"Hermit",
         []() -> std::unique_ptr<CastableBase> { return std::make_unique<Hermit>("h"); },
         [](void* storage) -> CastableBase* { return new (storage) Hermit("h"); },
         {"Hermit", "Shell h"}},
        {"Pearl",
         []() -> std::unique_ptr<CastableBase> { return std::make_unique<Pearl>("p"); },
         [](void* storage) -> CastableBase* { return new (storage) Pearl("p"); },
         {"Pearl", "Hermit", "Shell p"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Deleted through the root by a unique_ptr (the sanitizer build checks the size freed).
        DestroyedLog().clear();
        // The object is made and deleted in one statement, so the log holds the entries of this
        // one deletion.
        c.make().reset();
        EXPECT_EQ(DestroyedLog(), c.destroyed);

        // Destroyed in place through the record, which is the class's own.
        static_assert(sizeof(Snail) <= 128 && sizeof(Pearl) <= 128);
        // The four classes fit because Shell is a base of Snail and Hermit a base of Pearl, so
        // checking the sizes of Snail and Pearl covers them all. The array needs the strictest
        // ordinary alignment, as a byte array alone promises none.
        alignas(std::max_align_t) std::byte storage[128];
        CastableBase* object = c.place(storage);
        EXPECT_STREQ(object->ClassRecord().name, (std::string("kest::") + c.name).c_str());
        DestroyedLog().clear();
        // This runs the destructors but frees no memory, which is what an object in a local array
        // needs. The record is fetched before the object ends, and the object must not be used
        // afterwards.
        object->ClassRecord().destroy(object);
        EXPECT_EQ(DestroyedLog(), c.destroyed);
    }
    DestroyedLog().clear();
}

// One row of expected answers per object. There is no column for Cat; a Cat shows up as a mammal
// that is neither a dog nor a puppy.
struct IsCase {
    const char* object;
    bool animal;
    bool mammal;
    bool dog;
    bool puppy;
    bool bird;
    bool rock;
};

class IsTest : public testing::TestWithParam<IsCase> {};

// Builds an object by class name for the table-driven tests. A name that matches none of the
// comparisons yields a DogImpostor, so a new class needs its own branch here before it is used in
// a table.
std::unique_ptr<CastableBase> Make(const std::string& name) {
    if (name == "Animal")
        return std::make_unique<Animal>(6);
    if (name == "Mammal")
        return std::make_unique<Mammal>();
    if (name == "Dog")
        return std::make_unique<Dog>();
    if (name == "Puppy")
        return std::make_unique<Puppy>();
    if (name == "Cat")
        return std::make_unique<Cat>();
    if (name == "Bird")
        return std::make_unique<Bird>();
    if (name == "Rock")
        return std::make_unique<Rock>();
    return std::make_unique<DogImpostor>();
}

TEST_P(IsTest, AnswersFromTheRecords) {
    const IsCase& c = GetParam();
    std::unique_ptr<CastableBase> object = Make(c.object);
    const CastableBase* base = object.get();
    EXPECT_TRUE(base->Is<CastableBase>());
    EXPECT_EQ(base->Is<Animal>(), c.animal);
    EXPECT_EQ(base->Is<Mammal>(), c.mammal);
    EXPECT_EQ(base->Is<Dog>(), c.dog);
    EXPECT_EQ(base->Is<Puppy>(), c.puppy);
    EXPECT_EQ(base->Is<Bird>(), c.bird);
    EXPECT_EQ(base->Is<Rock>(), c.rock);

    // As gives the same object exactly when Is holds.
    EXPECT_EQ(base->As<Mammal>(), c.mammal ? static_cast<const Mammal*>(base) : nullptr);
    // The static_cast is evaluated only in rows where the object really is a Dog; on another class
    // the cast itself would be undefined behaviour.
    EXPECT_EQ(As<Dog>(object.get()), c.dog ? static_cast<Dog*>(object.get()) : nullptr);
    EXPECT_EQ(As<Puppy>(base), c.puppy ? static_cast<const Puppy*>(base) : nullptr);
}

INSTANTIATE_TEST_SUITE_P(CastableTest,
                         IsTest,
                         testing::Values(
                             //     object         animal mammal dog    puppy  bird   rock
                             IsCase{"Animal", true, false, false, false, false, false},
                             IsCase{"Mammal", true, true, false, false, false, false},
                             IsCase{"Dog", true, true, true, false, false, false},
                             IsCase{"Puppy", true, true, true, true, false, false},
                             IsCase{"Cat", true, true, false, false, false, false},
                             IsCase{"Bird", true, false, false, false, true, false},
                             IsCase{"Rock", false, false, false, false, false, true},
                             IsCase{"DogImpostor", false, false, false, false, false, false}),
                         [](const testing::TestParamInfo<IsCase>& info) {
                             // googletest requires these names to be unique and made of letters,
                             // digits and underscores, so a class may have only one row in the
                             // table.
                             return std::string(info.param.object);
                         });

TEST(CastableTest, UnrelatedClassPassingTheMaskTestIsRejectedByTheBaseWalk) {
    // Forge a record that shares Dog's bits: the mask test passes, the walk reaches null.
    static constexpr ClassInfo kForged{
        &ClassInfo::Of<CastableBase>(), "Forged", ClassInfo::Of<Dog>().hashcode,
        ClassInfo::Of<Dog>().hashcode | ClassInfo::Of<CastableBase>().full_hashcode};
    // This is the mask test written out: no bit of Dog is missing from the forged full code, so
    // the quick check cannot rule Dog out.
    EXPECT_EQ(ClassInfo::Of<Dog>().hashcode & ~kForged.full_hashcode, 0u);
    // The walk goes from the forged record to CastableBase and then to null without meeting Dog's
    // address. A passed mask means only "perhaps"; the walk decides.
    EXPECT_FALSE(kForged.Is(&ClassInfo::Of<Dog>()));
    EXPECT_TRUE(kForged.Is(&ClassInfo::Of<CastableBase>()));
    EXPECT_TRUE(ClassInfo::Of<Puppy>().Is(&ClassInfo::Of<Mammal>()));
}

TEST(CastableTest, NullObjects) {
    const CastableBase* null_object = nullptr;
    EXPECT_FALSE(Is<Animal>(null_object));
    // Null is not even a CastableBase, although Is<CastableBase> holds for each real object in
    // these tests. The free functions are used because the member forms need an object to be
    // called on.
    EXPECT_FALSE(Is<CastableBase>(null_object));
    EXPECT_EQ(As<Animal>(null_object), nullptr);
    // The extra parentheses keep the macro from splitting its argument at the comma in the
    // template list.
    EXPECT_FALSE((IsAnyOf<Animal, Rock>(null_object)));
}

TEST(CastableTest, StaticUpcastsNeedNoRecord) {
    Puppy puppy;
    // The static type is already Puppy, so Dog and Animal are known bases and the answer follows
    // from the types alone.
    EXPECT_TRUE(puppy.Is<Dog>());
    EXPECT_TRUE(puppy.Is<Animal>());
    EXPECT_FALSE(puppy.Is<Cat>());
    EXPECT_EQ(puppy.As<Mammal>(), static_cast<Mammal*>(&puppy));
}

// Each column holds the expected answer for a pair of classes and is true if either one matches, a
// base class included: a Puppy satisfies "dog or bird" through Dog.
struct IsAnyOfCase {
    const char* object;
    bool dog_or_bird;
    bool cat_or_rock;
    bool mammal_or_rock;
    bool puppy_or_bird;
};

class IsAnyOfTest : public testing::TestWithParam<IsAnyOfCase> {};

TEST_P(IsAnyOfTest, HoldsWhenOneClassMatches) {
    const IsAnyOfCase& c = GetParam();
    std::unique_ptr<CastableBase> object = Make(c.object);
    const CastableBase* base = object.get();
    EXPECT_EQ((base->IsAnyOf<Dog, Bird>()), c.dog_or_bird);
    EXPECT_EQ((base->IsAnyOf<Cat, Rock>()), c.cat_or_rock);
    EXPECT_EQ((IsAnyOf<Mammal, Rock>(base)), c.mammal_or_rock);
    EXPECT_EQ((IsAnyOf<Puppy, Bird>(base)), c.puppy_or_bird);
    // Each object derives from CastableBase, so this holds in every row, whichever class comes
    // first in the list.
    EXPECT_TRUE((IsAnyOf<Rock, CastableBase>(base)));
}

INSTANTIATE_TEST_SUITE_P(CastableTest,
                         IsAnyOfTest,
                         testing::Values(
                             //          object   dog|bird cat|rock mammal|rock puppy|bird
                             IsAnyOfCase{"Animal", false, false, false, false},
                             IsAnyOfCase{"Dog", true, false, true, false},
                             IsAnyOfCase{"Puppy", true, false, true, true},
                             IsAnyOfCase{"Cat", false, true, true, false},
                             IsAnyOfCase{"Bird", true, false, false, true},
                             IsAnyOfCase{"Rock", false, true, true, false},
                             IsAnyOfCase{"DogImpostor", false, false, false, false}),
                         [](const testing::TestParamInfo<IsAnyOfCase>& info) {
                             return std::string(info.param.object);
                         });

TEST(CastableTest, IsAnyOfRejectsByMaskAlone) {
    // A record sharing none of the listed bits is rejected before any base walk; its base pointer
    // is never followed, so a record whose chain would match is still rejected.
    static constexpr ClassInfo kNoBits{&ClassInfo::Of<Dog>(), "NoBits", 0, 0};
    // A walk would find Dog at the first base, yet the answer is false because the full code of 0
    // shares no bit with Dog or Cat. In an ordinary record the full code includes the bits of its
    // whole chain, so a missing bit is proof that the class is not in it.
    EXPECT_FALSE((detail::RecordIsAnyOf<Dog, Cat>(kNoBits)));
}

// The order of the cases matters: Puppy must stand before Dog and Dog before Mammal, or the wider
// class would take the narrower one's objects. Bird and plain Animal match no case and reach the
// default.
std::string Describe(const CastableBase* object) {
    return Switch(
        object,                                             //
        [](const Puppy*) { return std::string("puppy"); },  //
        [](const Dog* dog) { return "dog with " + std::to_string(dog->Legs()); },
        [](const Mammal*) { return std::string("mammal"); },  //
        [](const Rock*) { return std::string("rock"); },      //
        [] { return std::string("default"); });
}

TEST(SwitchTest, TakesTheFirstMatchingCaseInOrder) {
    struct Case {
        const char* object;
        const char* expected;
    };
    const Case cases[] = {
        {"Puppy", "puppy"},    {"Dog", "dog with 4"},      {"Cat", "mammal"},
        {"Mammal", "mammal"},  {"Rock", "rock"},           {"Bird", "default"},
        {"Animal", "default"}, {"DogImpostor", "default"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        std::unique_ptr<CastableBase> object = Make(c.object);
        EXPECT_EQ(Describe(object.get()), c.expected);
    }
    // A null object matches no typed case and goes to the default without being read.
    EXPECT_EQ(Describe(nullptr), "default");
}

TEST(SwitchTest, DefaultCaseIsTriedLastWhereverItIsWritten) {
    Dog dog;
    // The cast to CastableBase hides the static type, so the Dog case has to be found through the
    // record. A default tried in the written order would give 0.
    int result = Switch(
        static_cast<CastableBase*>(&dog), [] { return 0; }, [](Dog*) { return 1; });
    EXPECT_EQ(result, 1);
}

TEST(SwitchTest, CasesReceiveTheCastObject) {
    Bird bird;
    Animal* animal = &bird;
    Bird* seen = nullptr;
    // The cases return nothing here, so Switch must also work without a result value. The Mammal
    // case comes first to show that a case that does not match is not called.
    Switch(
        animal, [&](Mammal*) { ADD_FAILURE() << "not a mammal"; }, [&](Bird* b) { seen = b; });
    EXPECT_EQ(seen, &bird);
}

TEST(SwitchTest, NoMatchWithoutDefaultGivesDefaultValue) {
    Rock rock;
    const CastableBase* object = &rock;
    // Both lambdas name the same return type, since Dog and Bird pointers have no common type of
    // their own. With no match the result is a value-initialized pointer, which is null.
    const Animal* result = Switch(
        object, [](const Dog* d) -> const Animal* { return d; },
        [](const Bird* b) -> const Animal* { return b; });
    EXPECT_EQ(result, nullptr);

    int calls = 0;
    Switch(object, [&](const Dog*) { calls++; });
    EXPECT_EQ(calls, 0);
}

TEST(SwitchTest, ResultIsTheCommonTypeOfTheCases) {
    Puppy puppy;
    CastableBase* object = &puppy;
    // Cat* and Dog* do not convert to each other; only Mammal* suits all three. The common type
    // must therefore be found over all cases together, as pairing them from the left would fail at
    // the first two.
    auto* result = Switch(
        object, [](Cat* c) { return c; }, [](Dog* d) { return d; }, [](Mammal* m) { return m; });
    static_assert(std::is_same_v<decltype(result), Mammal*>);
    EXPECT_EQ(result, static_cast<Mammal*>(&puppy));
}

TEST(SwitchTest, MustMatchCaseReportsTheUnhandledClass) {
    ICECaptureForTesting ice;
    Rock rock;
    const CastableBase* object = &rock;
    // clang-format off
    int result = Switch(object, [](const Animal*) { return 1; }, KEST_ICE_ON_NO_MATCH); const size_t line = __LINE__;
    // clang-format on
    EXPECT_EQ(result, 0);
    ASSERT_EQ(ice.Errors().size(), 1u);
    // The message begins with the file and line of the Switch call. Because line is taken from
    // __LINE__ in the same source line, splitting that line would make the two numbers differ.
    EXPECT_EQ(ice.Errors()[0],
              std::string(__FILE__) + ":" + std::to_string(line) +
                  " internal compiler error: KEST_UNIMPLEMENTED unhandled case in Switch(): "
                  "kest::Rock");

    // A null object has no class to name, so the report says <null> instead. The capture keeps
    // earlier errors, hence the count of 2 afterwards.
    Switch(
        static_cast<const CastableBase*>(nullptr), [](const Animal*) {}, KEST_ICE_ON_NO_MATCH);
    ASSERT_EQ(ice.Errors().size(), 2u);
    EXPECT_NE(ice.Errors()[1].find("unhandled case in Switch(): <null>"), std::string::npos);

    // A matching case reports nothing.
    Dog dog;
    EXPECT_EQ(Switch(
                  static_cast<const CastableBase*>(&dog), [](const Animal*) { return 1; },
                  KEST_ICE_ON_NO_MATCH),
              1);
    EXPECT_EQ(ice.Errors().size(), 2u);
}

}  // namespace
}  // namespace kest
