// Messages: values of any type handed to a screen model's Update. The terminal layer defines a
// few of its own; other layers define theirs without the terminal layer knowing them. A message
// of a few words, a key event among them, is held inside the Msg itself, so that making, handing
// over and dropping one allocates nothing; larger ones live on the heap.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace searchbox::core {

// A value of any copyable type, or none: an empty Msg is an absent message (a command that
// yielded none), which the loop drops. Made from any such value (`Msg msg = WindowSizeMsg{80,
// 24};`) and read back with msgAs<T>. Copies copy the value; a move leaves the source empty.
class Msg {
  public:
    // Values up to this size (and of at most pointer alignment, moved without throwing) are held
    // in place; the largest of the program's own, a key event, is one of them.
    static constexpr std::size_t kInlineSize = 64;

    // Written out, so that `const Msg none;` is an empty message as it is for any other class.
    Msg() noexcept {}  // NOLINT(modernize-use-equals-default)

    template <class T, class Value = std::decay_t<T>,
              class = std::enable_if_t<!std::is_same_v<Value, Msg> &&
                                       std::is_copy_constructible_v<Value>>>
    Msg(T&& value) {
        if constexpr (storedInline<Value>()) {
            ::new (static_cast<void*>(storage_)) Value(std::forward<T>(value));
        } else {
            ::new (static_cast<void*>(storage_)) void*(new Value(std::forward<T>(value)));
        }
        ops_ = &kOps<Value>;
    }

    Msg(const Msg& other) {
        if (other.ops_) other.ops_->copy(other, *this);
    }
    Msg(Msg&& other) noexcept { takeFrom(other); }
    Msg& operator=(const Msg& other) {
        if (this != &other) *this = Msg(other);
        return *this;
    }
    Msg& operator=(Msg&& other) noexcept {
        if (this != &other) {
            reset();
            takeFrom(other);
        }
        return *this;
    }
    ~Msg() { reset(); }

    bool has_value() const noexcept { return ops_ != nullptr; }
    void reset() noexcept {
        if (ops_ == nullptr) return;
        ops_->destroy(*this);
        ops_ = nullptr;
    }

    // Whether a value of type T is held in the Msg itself rather than on the heap.
    template <class T>
    static constexpr bool storedInline() {
        return sizeof(T) <= kInlineSize && alignof(T) <= alignof(void*) &&
               std::is_nothrow_move_constructible_v<T>;
    }

    // The value as a T, or null when it holds something else (or nothing).
    template <class T>
    const T* get() const noexcept {
        using Value = std::remove_cv_t<T>;
        return ops_ == &kOps<Value> ? valueAs<Value>() : nullptr;
    }
    template <class T>
    T* get() noexcept {
        return const_cast<T*>(std::as_const(*this).get<T>());
    }

  private:
    // What a held type needs done. A type is known by the address of its own table, which the
    // linker keeps once per program, so that asking for a type is one comparison. The type's
    // identity is in the table too, so that no two types' tables are alike and none is merged.
    struct Ops {
        const std::type_info* type;
        void (*copy)(const Msg& from, Msg& to);
        // Moves the value in place into `to` and ends it in `from`; null for a value on the
        // heap, whose pointer alone moves.
        void (*relocate)(Msg& from, Msg& to) noexcept;
        void (*destroy)(Msg& msg) noexcept;
    };

    // The held value, whose type the caller knows.
    template <class T>
    const T* valueAs() const noexcept {
        if constexpr (storedInline<T>()) {
            return std::launder(reinterpret_cast<const T*>(storage_));
        } else {
            return static_cast<const T*>(*std::launder(reinterpret_cast<void* const*>(storage_)));
        }
    }
    template <class T>
    T* valueAs() noexcept {
        return const_cast<T*>(std::as_const(*this).valueAs<T>());
    }

    template <class T>
    static void copyValue(const Msg& from, Msg& to) {
        if constexpr (storedInline<T>()) {
            ::new (static_cast<void*>(to.storage_)) T(*from.valueAs<T>());
        } else {
            ::new (static_cast<void*>(to.storage_)) void*(new T(*from.valueAs<T>()));
        }
        to.ops_ = from.ops_;
    }
    template <class T>
    static void relocateValue(Msg& from, Msg& to) noexcept {
        if constexpr (std::is_trivially_copyable_v<T>) {
            std::memcpy(to.storage_, from.storage_, sizeof(T));
        } else {
            T* value = from.valueAs<T>();
            ::new (static_cast<void*>(to.storage_)) T(std::move(*value));
            value->~T();
        }
    }
    template <class T>
    static void destroyValue(Msg& msg) noexcept {
        if constexpr (storedInline<T>()) {
            msg.valueAs<T>()->~T();
        } else {
            delete msg.valueAs<T>();
        }
    }
    template <class T>
    static constexpr auto relocation() -> void (*)(Msg&, Msg&) noexcept {
        if constexpr (storedInline<T>()) {
            return &relocateValue<T>;
        } else {
            return nullptr;
        }
    }

    template <class T>
    static constexpr Ops kOps = {&typeid(T), &copyValue<T>, relocation<T>(), &destroyValue<T>};

    void takeFrom(Msg& other) noexcept {
        if (other.ops_ == nullptr) return;
        if (other.ops_->relocate == nullptr) {
            std::memcpy(storage_, other.storage_, sizeof(void*));
        } else {
            other.ops_->relocate(other, *this);
        }
        ops_ = other.ops_;
        other.ops_ = nullptr;
    }

    const Ops* ops_ = nullptr;
    alignas(void*) unsigned char storage_[kInlineSize];
};

// The message as a T, or null when it holds something else.
template <class T>
const T* msgAs(const Msg& msg) {
    return msg.get<T>();
}
template <class T>
T* msgAs(Msg& msg) {
    return msg.get<T>();
}

}  // namespace searchbox::core
