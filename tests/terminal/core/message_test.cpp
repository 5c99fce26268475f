// Messages as values: each kind of value (in place, trivially copied, on the heap, over-aligned)
// read back as itself and as nothing else, copied apart, moved and dropped with every value
// ended exactly once; key events made, handed on and dropped without an allocation.
#include "searchbox/core/message.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "searchbox/core/window_size.h"
#include "searchbox/input/key_event.h"

// ThreadSanitizer's runtime brings its own operator new, which no test may replace: there the
// allocations are not counted.
#if defined(__SANITIZE_THREAD__)
#define SEARCHBOX_OWN_NEW 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SEARCHBOX_OWN_NEW 1
#endif
#endif

namespace {

// Allocations made by this test's own thread while counting; everything else is left alone.
thread_local bool counting = false;
thread_local std::size_t allocations = 0;

}  // namespace

// Every form of new and delete that takes the default alignment is replaced together, so that
// nothing this test's delete frees was made by another new (AddressSanitizer checks the pairs;
// GoogleTest makes its objects with the nothrow new).
#ifndef SEARCHBOX_OWN_NEW
void* operator new(std::size_t size) {
    if (counting) ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (counting) ++allocations;
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size) {
    return ::operator new(size);
}
void* operator new[](std::size_t size, const std::nothrow_t& nothrow) noexcept {
    return ::operator new(size, nothrow);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
#endif

namespace searchbox::core {
namespace {

using input::KeyEvent;
using input::KeyKind;

// Counts the values alive, so that a value ended twice or never shows.
std::atomic<int> alive{0};

template <std::size_t Size, std::size_t Align = alignof(void*)>
struct alignas(Align) Counted {
    Counted(int v) : value(v) { ++alive; }
    Counted(const Counted& other) : value(other.value) { ++alive; }
    Counted(Counted&& other) noexcept : value(other.value) { ++alive; }
    Counted& operator=(const Counted&) = default;
    ~Counted() { --alive; }
    int value;
    std::array<unsigned char, Size - sizeof(int)> padding{};
};

using Small = Counted<8>;
using AtTheLimit = Counted<Msg::kInlineSize>;
using Large = Counted<Msg::kInlineSize + 8>;
using OverAligned = Counted<32, 32>;

static_assert(Msg::storedInline<Small>() && Msg::storedInline<AtTheLimit>());
static_assert(!Msg::storedInline<Large>() && !Msg::storedInline<OverAligned>());
static_assert(Msg::storedInline<KeyEvent>() && Msg::storedInline<WindowSizeMsg>());

template <class T>
class MessageOf : public testing::Test {};
using Values = testing::Types<Small, AtTheLimit, Large, OverAligned>;
TYPED_TEST_SUITE(MessageOf, Values);

TYPED_TEST(MessageOf, ReadsBackAsItsOwnTypeAlone) {
    {
        const Msg msg = TypeParam(7);
        ASSERT_TRUE(msg.has_value());
        ASSERT_NE(msgAs<TypeParam>(msg), nullptr);
        EXPECT_EQ(msgAs<TypeParam>(msg)->value, 7);
        EXPECT_EQ(msgAs<const TypeParam>(msg), msgAs<TypeParam>(msg));
        EXPECT_EQ(msgAs<WindowSizeMsg>(msg), nullptr);
        EXPECT_EQ(msgAs<Counted<16>>(msg), nullptr);  // alike in shape, another type
        EXPECT_EQ(alive, 1);
    }
    EXPECT_EQ(alive, 0);
    const Msg empty;
    EXPECT_FALSE(empty.has_value());
    EXPECT_EQ(msgAs<TypeParam>(empty), nullptr);
}

TYPED_TEST(MessageOf, CopiesAreApartAndMovesLeaveTheSourceEmpty) {
    {
        Msg original = TypeParam(1);
        Msg copy = original;
        msgAs<TypeParam>(copy)->value = 2;
        EXPECT_EQ(msgAs<TypeParam>(original)->value, 1);
        EXPECT_EQ(alive, 2);

        Msg moved = std::move(original);
        EXPECT_FALSE(original.has_value());  // NOLINT(bugprone-use-after-move): moves empty it
        EXPECT_EQ(msgAs<TypeParam>(moved)->value, 1);
        EXPECT_EQ(alive, 2);

        // Assigning over a value ends it; assigning a Msg to itself keeps it.
        copy = moved;
        EXPECT_EQ(msgAs<TypeParam>(copy)->value, 1);
        EXPECT_EQ(alive, 2);
        Msg& same = copy;
        copy = same;
        copy = std::move(same);
        EXPECT_EQ(msgAs<TypeParam>(copy)->value, 1);
        moved = WindowSizeMsg{80, 24};
        EXPECT_EQ(alive, 1);
        copy.reset();
        EXPECT_FALSE(copy.has_value());
        EXPECT_EQ(alive, 0);
    }
    EXPECT_EQ(alive, 0);
}

TYPED_TEST(MessageOf, ValuesInAGrowingVectorEndOnceEach) {
    {
        std::vector<Msg> messages;
        for (int i = 0; i < 100; ++i) messages.push_back(i % 2 ? Msg(TypeParam(i)) : Msg());
        EXPECT_EQ(alive, 50);
        for (int i = 0; i < 100; ++i) {
            if (i % 2 == 0) {
                EXPECT_FALSE(messages[static_cast<std::size_t>(i)].has_value());
            } else {
                EXPECT_EQ(msgAs<TypeParam>(messages[static_cast<std::size_t>(i)])->value, i);
            }
        }
        messages.erase(messages.begin(), messages.begin() + 10);
        EXPECT_EQ(alive, 45);
    }
    EXPECT_EQ(alive, 0);
}

// Values copied byte for byte (a window size) and values that own memory (a long string) keep what
// they hold through the moves of a growing vector and through assignments.
TEST(Message, PlainAndOwningValuesSurviveMoves) {
    std::vector<Msg> messages;
    for (int i = 0; i < 100; ++i) {
        if (i % 2) {
            messages.push_back(WindowSizeMsg{i, -i});
        } else {
            messages.push_back(std::string(100, static_cast<char>('a' + i % 26)));
        }
    }
    Msg moved = std::move(messages[1]);
    messages[1] = std::move(messages[0]);
    messages[0] = std::move(moved);
    for (int i = 0; i < 100; ++i) {
        const int at = i == 0 ? 1 : i == 1 ? 0 : i;
        const Msg& msg = messages[static_cast<std::size_t>(at)];
        if (i % 2) {
            ASSERT_NE(msgAs<WindowSizeMsg>(msg), nullptr) << i;
            EXPECT_EQ(msgAs<WindowSizeMsg>(msg)->width, i);
            EXPECT_EQ(msgAs<WindowSizeMsg>(msg)->height, -i);
        } else {
            ASSERT_NE(msgAs<std::string>(msg), nullptr) << i;
            EXPECT_EQ(*msgAs<std::string>(msg), std::string(100, static_cast<char>('a' + i % 26)));
        }
    }
}

// A flood of keys is one message a key: making, moving, reading and dropping each allocates
// nothing as long as its text fits in a string's own bytes.
TEST(Message, AShortKeyEventAllocatesNothingOnItsWay) {
#ifdef SEARCHBOX_OWN_NEW
    GTEST_SKIP() << "allocations are not counted under ThreadSanitizer";
#endif
    std::vector<Msg> batch;
    batch.reserve(4);
    counting = true;
    allocations = 0;
    batch.push_back(KeyEvent{KeyKind::Text, std::string_view("word"), false, false});
    batch.push_back(KeyEvent{KeyKind::Space, std::string_view(" "), false, false});
    Msg taken = std::move(batch[0]);
    const KeyEvent* key = msgAs<KeyEvent>(taken);
    const bool read = key != nullptr && key->text.view() == "word";
    Msg copy = batch[1];
    taken.reset();
    batch.clear();
    counting = false;
    EXPECT_TRUE(read);
    EXPECT_TRUE(msgAs<KeyEvent>(copy)->kind == KeyKind::Space);
    EXPECT_EQ(allocations, 0u);
}

// The text of a long paste is the key event's own: a copy of the message shares nothing that
// the original's end could take away.
TEST(Message, AKeyEventsTextOutlivesTheMessageItWasCopiedFrom) {
    const std::string text(1000, 'x');
    Msg copy;
    {
        const Msg original = KeyEvent{KeyKind::Text, text, false, true};
        copy = original;
    }
    ASSERT_NE(msgAs<KeyEvent>(copy), nullptr);
    EXPECT_EQ(msgAs<KeyEvent>(copy)->text.view(), text);
    EXPECT_TRUE(msgAs<KeyEvent>(copy)->paste);
}

}  // namespace
}  // namespace searchbox::core
