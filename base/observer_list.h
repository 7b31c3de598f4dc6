#ifndef BASE_OBSERVER_LIST_H_
#define BASE_OBSERVER_LIST_H_

#include <stddef.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "base/memory/weak_ptr.h"

// A list of observers that tolerates changes during a notification:
//
//   base::ObserverList<Observer> observers_;
//   FOR_EACH_OBSERVER(Observer, observers_, OnChanged(value));
//
// An observer removed during a notification is skipped if not yet reached;
// its entry is nulled and the list is compacted when the outermost
// notification ends. An observer added during a notification is notified in
// it only for NOTIFY_ALL. Used on one thread only.

namespace base {

template <class ObserverType>
class ObserverList {
 public:
  enum NotificationType {
    // Observers added during a notification are also notified in it.
    NOTIFY_ALL = 0,
    // Only observers present when the notification began are notified.
    NOTIFY_EXISTING_ONLY = 1,
  };

  // Walks the list for one notification. The list may be destroyed while an
  // iterator exists; GetNext() then returns null.
  class Iterator {
   public:
    explicit Iterator(ObserverList* list)
        : list_(list->weak_factory_.GetWeakPtr()),
          index_(0),
          max_index_(list->type_ == NOTIFY_ALL
                         ? std::numeric_limits<size_t>::max()
                         : list->observers_.size()) {
      ++list->notify_depth_;
    }

    ~Iterator() {
      ObserverList* list = list_.get();
      if (list && --list->notify_depth_ == 0)
        list->Compact();
    }

    Iterator(const Iterator&) = delete;
    Iterator& operator=(const Iterator&) = delete;

    // The next observer still in the list, or null at the end.
    ObserverType* GetNext() {
      ObserverList* list = list_.get();
      if (!list)
        return nullptr;
      const std::vector<ObserverType*>& observers = list->observers_;
      const size_t end = std::min(max_index_, observers.size());
      while (index_ < end && !observers[index_])
        ++index_;
      return index_ < end ? observers[index_++] : nullptr;
    }

   private:
    WeakPtr<ObserverList> list_;
    size_t index_;
    size_t max_index_;
  };

  ObserverList() : ObserverList(NOTIFY_ALL) {}
  explicit ObserverList(NotificationType type)
      : weak_factory_(this), notify_depth_(0), type_(type) {}
  ObserverList(const ObserverList&) = delete;
  ObserverList& operator=(const ObserverList&) = delete;

  // Adding an observer that is already in the list does nothing.
  void AddObserver(ObserverType* observer) {
    if (!observer || HasObserver(observer))
      return;
    observers_.push_back(observer);
  }

  // Unknown observers are ignored.
  void RemoveObserver(ObserverType* observer) {
    auto it = std::find(observers_.begin(), observers_.end(), observer);
    if (!observer || it == observers_.end())
      return;
    if (notify_depth_ > 0)
      *it = nullptr;
    else
      observers_.erase(it);
  }

  bool HasObserver(const ObserverType* observer) const {
    return observer && std::find(observers_.begin(), observers_.end(),
                                 observer) != observers_.end();
  }

  void Clear() {
    if (notify_depth_ > 0)
      std::fill(observers_.begin(), observers_.end(), nullptr);
    else
      observers_.clear();
  }

  // False only when no observer was ever left in the list; entries nulled
  // during a notification still count until it ends.
  bool might_have_observers() const { return !observers_.empty(); }

  // The number of entries, nulled ones included.
  size_t size() const { return observers_.size(); }

 private:
  void Compact() {
    observers_.erase(
        std::remove(observers_.begin(), observers_.end(), nullptr),
        observers_.end());
  }

  WeakPtrFactory<ObserverList> weak_factory_;
  std::vector<ObserverType*> observers_;  // Null while removed mid-notify.
  int notify_depth_;
  NotificationType type_;
};

}  // namespace base

// Calls |func| (a method call without the receiver, e.g. OnDone(result)) on
// every observer of |observer_list|. An empty list is not iterated.
#define FOR_EACH_OBSERVER(ObserverType, observer_list, func)          \
  do {                                                                \
    if ((observer_list).might_have_observers()) {                     \
      typename base::ObserverList<ObserverType>::Iterator             \
          it_inside_observer_macro(&(observer_list));                 \
      ObserverType* obs;                                              \
      while ((obs = it_inside_observer_macro.GetNext()) != nullptr)   \
        obs->func;                                                    \
    }                                                                 \
  } while (0)

#endif  // BASE_OBSERVER_LIST_H_
