/*
 * Checks that weak pointers, their copies and base-class conversions read null once the target is
 * destroyed, that pointers handed out after InvalidateWeakPtrs are valid again, and that the owner
 * tracks outstanding references.
 */
#include "base/memory/weak_ptr.h"

#include <memory>

#include "gtest/gtest.h"

namespace base {
namespace {

struct Base {
  virtual ~Base() = default;
};

struct Target : Base {
  WeakPtrFactory<Target> weak_factory{this};
};

TEST(WeakPtrTest, ReadsNullOnceTheOwnerIsGone) {
  auto target = std::make_unique<Target>();
  WeakPtr<Target> weak = target->weak_factory.GetWeakPtr();
  WeakPtr<Target> copy = weak;
  // Uses the converting constructor; all three pointers share one flag.
  WeakPtr<Base> as_base = weak;
  EXPECT_EQ(target.get(), weak.get());
  EXPECT_EQ(target.get(), as_base.get());
  target.reset();
  // The shared flag outlives the object.
  EXPECT_EQ(nullptr, weak.get());
  EXPECT_EQ(nullptr, copy.get());
  EXPECT_EQ(nullptr, as_base.get());
  EXPECT_FALSE(weak);
}

TEST(WeakPtrTest, InvalidateThenNewWeakPointersAreValid) {
  Target target;
  WeakPtr<Target> old = target.weak_factory.GetWeakPtr();
  EXPECT_TRUE(target.weak_factory.HasWeakPtrs());
  target.weak_factory.InvalidateWeakPtrs();
  EXPECT_EQ(nullptr, old.get());
  // Invalidation dropped the factory's flag, so the old pointer no longer counts.
  EXPECT_FALSE(target.weak_factory.HasWeakPtrs());

  WeakPtr<Target> fresh = target.weak_factory.GetWeakPtr();
  EXPECT_EQ(&target, fresh.get());
  EXPECT_EQ(nullptr, old.get());
}

TEST(WeakPtrTest, OwnerMakesFreshFlagWhenNoWeakPointerIsOutstanding) {
  internal::WeakReferenceOwner owner;
  EXPECT_FALSE(owner.HasRefs());
  {
    internal::WeakReference ref = owner.GetRef();
    EXPECT_TRUE(ref.is_valid());
    EXPECT_TRUE(owner.HasRefs());
  }
  // The scoped reference is gone, leaving only the owner's count on the flag.
  EXPECT_FALSE(owner.HasRefs());
  internal::WeakReference ref = owner.GetRef();
  owner.Invalidate();
  EXPECT_FALSE(ref.is_valid());
  // Invalidate cleared the owner's flag, so GetRef makes a new valid one.
  EXPECT_TRUE(owner.GetRef().is_valid());
  EXPECT_FALSE(internal::WeakReference().is_valid());
}

}  // namespace
}  // namespace base
