/*
 * Imitates the Task Scheduler 2.0 COM objects in memory, so scheduling code can run against a
 * FakeTaskStore instead of the system service. The store's factory makes a service, and once
 * Connect succeeds that service hands out the root folder and new task definitions. Registering a
 * definition in the folder puts it into the store's task map, together with the user, the logon
 * type and a sorted text description. Registered tasks, folders and collections keep only a
 * pointer to the store and a name, and they look the task up on each call. Every fake starts with
 * one reference for its maker and keeps its plain properties as text in a PropertyBag.
 * Registering, running and deleting are written to the store's record.
 */
#include "desktop/launcher/installer/service/fake_task_service.h"

#include <oleauto.h>

#include <algorithm>
#include <utility>

#include "base/strings/string_number_conversions.h"
#include "base/strings/utf_string_conversions.h"

namespace brivo {
namespace installer {

namespace {

// The only folder path the service accepts, and the prefix of every task path: a task named
// "Update" has the path "\Update".
const wchar_t kRootFolder[] = L"\\";

HRESULT NotFound() {
  return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
}

// The length comes from the string16, so embedded nulls are copied too, and the caller owns the
// BSTR and must free it. A null |out| gives E_POINTER, and a failed allocation gives
// E_OUTOFMEMORY.
HRESULT CopyToBstr(const base::string16& text, BSTR* out) {
  if (!out)
    return E_POINTER;
  *out = ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

// A null BSTR reads as empty. Otherwise the length comes from SysStringLen, not from the first
// null character.
base::string16 FromBstr(BSTR text) {
  return text ? base::string16(text, ::SysStringLen(text)) : base::string16();
}

// Hands out |object| with a new reference.
template <class Interface, class Object>
HRESULT Hand(Object* object, Interface** out) {
  if (!out)
    return E_POINTER;
  *out = object;
  // A null |object| is handed out as null with S_OK, so callers must check the pointer as well as
  // the result.
  if (object)
    object->AddRef();
  return S_OK;
}

// Objects held with one reference each, released with the list.
template <class Interface>
class ComList {
 public:
  ComList() = default;
  ComList(const ComList&) = delete;
  ComList& operator=(const ComList&) = delete;
  ~ComList() { Clear(); }

  // Takes a new reference.
  void Add(Interface* item) {
    // The list's own reference keeps the item alive after its maker releases the reference it was
    // made with, which is what both Create methods below do.
    item->AddRef();
    items_.push_back(item);
  }
  void Clear() {
    // Each item is released once; an item that another holder still references survives.
    for (Interface* item : items_)
      item->Release();
    items_.clear();
  }
  size_t size() const { return items_.size(); }
  // Zero-based. The COM collections convert their one-based indexes before calling this.
  Interface* operator[](size_t index) const { return items_[index]; }

 private:
  std::vector<Interface*> items_;
};

// The properties a fake object was given, by name.
class PropertyBag {
 public:
  // The destructor is virtual, which makes the bag polymorphic, so DescribeProperties can reach it
  // with dynamic_cast from any fake's IUnknown.
  virtual ~PropertyBag() {}

  const std::map<std::string, base::string16>& properties() const {
    return properties_;
  }

 protected:
  HRESULT GetText(const char* name, BSTR* out) const {
    // A property that was never set reads as an empty string, not as a failure.
    auto it = properties_.find(name);
    return CopyToBstr(it == properties_.end() ? base::string16() : it->second,
                      out);
  }
  HRESULT PutText(const char* name, BSTR value) {
    // The same name overwrites the earlier value, and a null BSTR is stored as empty.
    properties_[name] = FromBstr(value);
    return S_OK;
  }
  template <typename T>
  HRESULT GetNumber(const char* name, T* out) const {
    if (!out)
      return E_POINTER;
    // Numbers are kept as decimal text and cast back to |T|, and a number never set reads as 0.
    // For example, put_DaysInterval(7) stores "7", and get_DaysInterval then gives (short)7.
    int64_t value = 0;
    auto it = properties_.find(name);
    if (it != properties_.end())
      base::StringToInt64(it->second, &value);
    *out = static_cast<T>(value);
    return S_OK;
  }
  HRESULT PutNumber(const char* name, int64_t value) {
    properties_[name] = base::Int64ToString16(value);
    return S_OK;
  }
  HRESULT GetBool(const char* name, VARIANT_BOOL* out) const {
    if (!out)
      return E_POINTER;
    auto it = properties_.find(name);
    *out = it != properties_.end() && it->second == L"true" ? VARIANT_TRUE
                                                             : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT PutBool(const char* name, VARIANT_BOOL value) {
    // Any nonzero VARIANT_BOOL counts as true, so the stored text is always "true" or "false".
    properties_[name] = value != VARIANT_FALSE ? L"true" : L"false";
    return S_OK;
  }

  // The map is ordered by name, so each object's lines come out in a fixed order.
  std::map<std::string, base::string16> properties_;
};

// IUnknown and IDispatch of a fake object that implements |Interface|.
// Made with one reference, which its maker hands on or releases.
template <class Interface>
class FakeDispatch : public Interface, public PropertyBag {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out)
      return E_POINTER;
    // Every accepted interface is given out as |Interface|*. That pointer also serves for IUnknown
    // and IDispatch, because each interface faked here derives from IDispatch.
    if (iid == IID_IUnknown || iid == IID_IDispatch || Implements(iid)) {
      *out = static_cast<Interface*>(this);
      this->AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is read before the delete, so no member is touched after the object is gone.
    const ULONG left = --references_;
    if (left == 0)
      delete this;
    return left;
  }

  // There is no type information, so late-bound IDispatch calls all fail with E_NOTIMPL and only
  // the vtable methods work.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index,
                                        LCID locale,
                                        ITypeInfo** info) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid,
                                          LPOLESTR* names,
                                          UINT count,
                                          LCID locale,
                                          DISPID* ids) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id,
                                   REFIID iid,
                                   LCID locale,
                                   WORD flags,
                                   DISPPARAMS* parameters,
                                   VARIANT* result,
                                   EXCEPINFO* exception,
                                   UINT* argument_error) override {
    return E_NOTIMPL;
  }

 protected:
  // Subclasses widen this to the base interfaces they also answer for.
  virtual bool Implements(REFIID iid) const {
    return iid == __uuidof(Interface);
  }

 private:
  // Starts at 1, the maker's reference.
  ULONG references_ = 1;
};

// Each macro makes a get_/put_ pair stored under the property's own name. For example,
// FAKE_TEXT_PROPERTY(Author) reads and writes the bag entry "Author", and that name is what
// Describe prints.
#define FAKE_TEXT_PROPERTY(Name)                               \
  HRESULT STDMETHODCALLTYPE get_##Name(BSTR* value) override { \
    return this->GetText(#Name, value);                              \
  }                                                            \
  HRESULT STDMETHODCALLTYPE put_##Name(BSTR value) override {  \
    return this->PutText(#Name, value);                              \
  }

// The value passes through int64_t, so short and enum properties come back exactly as they were
// put.
#define FAKE_NUMBER_PROPERTY(Name, Type)                       \
  HRESULT STDMETHODCALLTYPE get_##Name(Type* value) override { \
    return this->GetNumber(#Name, value);                            \
  }                                                            \
  HRESULT STDMETHODCALLTYPE put_##Name(Type value) override {  \
    return this->PutNumber(#Name, static_cast<int64_t>(value));      \
  }

#define FAKE_BOOL_PROPERTY(Name)                                       \
  HRESULT STDMETHODCALLTYPE get_##Name(VARIANT_BOOL* value) override { \
    return this->GetBool(#Name, value);                                      \
  }                                                                    \
  HRESULT STDMETHODCALLTYPE put_##Name(VARIANT_BOOL value) override {  \
    return this->PutBool(#Name, value);                                      \
  }

// Used for members the fakes do not model; callers get E_NOTIMPL.
#define FAKE_NOT_IMPLEMENTED(Name, Parameters) \
  HRESULT STDMETHODCALLTYPE Name Parameters override { return E_NOTIMPL; }

// Every field here is free text. XmlText is stored as given and is not parsed into the other
// fields.
class FakeRegistrationInfo : public FakeDispatch<IRegistrationInfo> {
 public:
  FAKE_TEXT_PROPERTY(Description)
  FAKE_TEXT_PROPERTY(Author)
  FAKE_TEXT_PROPERTY(Version)
  FAKE_TEXT_PROPERTY(Date)
  FAKE_TEXT_PROPERTY(Documentation)
  FAKE_TEXT_PROPERTY(XmlText)
  FAKE_TEXT_PROPERTY(URI)
  FAKE_NOT_IMPLEMENTED(get_SecurityDescriptor, (VARIANT * sddl))
  FAKE_NOT_IMPLEMENTED(put_SecurityDescriptor, (VARIANT sddl))
  FAKE_TEXT_PROPERTY(Source)
};

// Idle and network settings are not modelled, so code that asks for them gets E_NOTIMPL.
class FakeTaskSettings : public FakeDispatch<ITaskSettings> {
 public:
  FAKE_BOOL_PROPERTY(AllowDemandStart)
  FAKE_TEXT_PROPERTY(RestartInterval)
  FAKE_NUMBER_PROPERTY(RestartCount, INT)
  FAKE_NUMBER_PROPERTY(MultipleInstances, TASK_INSTANCES_POLICY)
  FAKE_BOOL_PROPERTY(StopIfGoingOnBatteries)
  FAKE_BOOL_PROPERTY(DisallowStartIfOnBatteries)
  FAKE_BOOL_PROPERTY(AllowHardTerminate)
  FAKE_BOOL_PROPERTY(StartWhenAvailable)
  FAKE_TEXT_PROPERTY(XmlText)
  FAKE_BOOL_PROPERTY(RunOnlyIfNetworkAvailable)
  FAKE_TEXT_PROPERTY(ExecutionTimeLimit)
  FAKE_BOOL_PROPERTY(Enabled)
  FAKE_TEXT_PROPERTY(DeleteExpiredTaskAfter)
  FAKE_NUMBER_PROPERTY(Priority, INT)
  FAKE_NUMBER_PROPERTY(Compatibility, TASK_COMPATIBILITY)
  FAKE_BOOL_PROPERTY(Hidden)
  FAKE_NOT_IMPLEMENTED(get_IdleSettings, (IIdleSettings * *settings))
  FAKE_NOT_IMPLEMENTED(put_IdleSettings, (IIdleSettings * settings))
  FAKE_BOOL_PROPERTY(RunOnlyIfIdle)
  FAKE_BOOL_PROPERTY(WakeToRun)
  FAKE_NOT_IMPLEMENTED(get_NetworkSettings, (INetworkSettings * *settings))
  FAKE_NOT_IMPLEMENTED(put_NetworkSettings, (INetworkSettings * settings))
};

// UserId and LogonType here belong to the definition. The user and logon type passed at
// registration are kept separately in the store's task.
class FakePrincipal : public FakeDispatch<IPrincipal> {
 public:
  FAKE_TEXT_PROPERTY(Id)
  FAKE_TEXT_PROPERTY(DisplayName)
  FAKE_TEXT_PROPERTY(UserId)
  FAKE_NUMBER_PROPERTY(LogonType, TASK_LOGON_TYPE)
  FAKE_TEXT_PROPERTY(GroupId)
  FAKE_NUMBER_PROPERTY(RunLevel, TASK_RUNLEVEL_TYPE)
};

// A trigger of one type, answering for ITrigger and |Interface|.
template <class Interface>
class FakeTrigger : public FakeDispatch<Interface> {
 public:
  explicit FakeTrigger(TASK_TRIGGER_TYPE2 type) {
    // The type is kept in the bag, so it appears in Describe under "Type".
    this->PutNumber("Type", type);
  }

  HRESULT STDMETHODCALLTYPE get_Type(TASK_TRIGGER_TYPE2* type) override {
    return this->GetNumber("Type", type);
  }
  FAKE_TEXT_PROPERTY(Id)
  FAKE_NOT_IMPLEMENTED(get_Repetition, (IRepetitionPattern * *pattern))
  FAKE_NOT_IMPLEMENTED(put_Repetition, (IRepetitionPattern * pattern))
  FAKE_TEXT_PROPERTY(ExecutionTimeLimit)
  FAKE_TEXT_PROPERTY(StartBoundary)
  FAKE_TEXT_PROPERTY(EndBoundary)
  FAKE_BOOL_PROPERTY(Enabled)

 protected:
  bool Implements(REFIID iid) const override {
    // Because a trigger also answers for ITrigger, one taken from get_Item can be queried back to
    // its own interface.
    return iid == __uuidof(Interface) || iid == __uuidof(ITrigger);
  }
};

class FakeDailyTrigger : public FakeTrigger<IDailyTrigger> {
 public:
  // Each concrete trigger passes its own type, so get_Type matches the interface it answers for.
  FakeDailyTrigger() : FakeTrigger(TASK_TRIGGER_DAILY) {}
  FAKE_NUMBER_PROPERTY(DaysInterval, short)
  FAKE_TEXT_PROPERTY(RandomDelay)
};

class FakeLogonTrigger : public FakeTrigger<ILogonTriggerDecl> {
 public:
  FakeLogonTrigger() : FakeTrigger(TASK_TRIGGER_LOGON) {}
  FAKE_TEXT_PROPERTY(Delay)
  FAKE_TEXT_PROPERTY(UserId)
};

class FakeBootTrigger : public FakeTrigger<IBootTriggerDecl> {
 public:
  FakeBootTrigger() : FakeTrigger(TASK_TRIGGER_BOOT) {}
  FAKE_TEXT_PROPERTY(Delay)
};

class FakeTriggerCollection : public FakeDispatch<ITriggerCollection> {
 public:
  HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override {
    if (!count)
      return E_POINTER;
    *count = static_cast<LONG>(triggers_.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Item(LONG index, ITrigger** trigger) override {
    // Indexes are one-based: 1 is the first trigger created, while 0 or a number past the count
    // gives E_INVALIDARG.
    if (index < 1 || index > static_cast<LONG>(triggers_.size()))
      return E_INVALIDARG;
    return Hand(triggers_[index - 1], trigger);
  }
  FAKE_NOT_IMPLEMENTED(get__NewEnum, (IUnknown * *enumerator))
  HRESULT STDMETHODCALLTYPE Create(TASK_TRIGGER_TYPE2 type,
                                   ITrigger** trigger) override {
    ITrigger* made = nullptr;
    // Daily, logon and boot triggers get their own interfaces. Any other type becomes a plain
    // ITrigger that keeps only Type, Id, times, limit and Enabled.
    switch (type) {
      case TASK_TRIGGER_DAILY:
        made = new FakeDailyTrigger;
        break;
      case TASK_TRIGGER_LOGON:
        made = new FakeLogonTrigger;
        break;
      case TASK_TRIGGER_BOOT:
        made = new FakeBootTrigger;
        break;
      default:
        made = new FakeTrigger<ITrigger>(type);
        break;
    }
    // Reference count: the trigger is made at 1 and the list raises it to 2. Release drops it to
    // the list's 1, and Hand gives the caller a second. The trigger lives until both the caller
    // and the list let go.
    triggers_.Add(made);
    made->Release();
    return Hand(made, trigger);
  }
  FAKE_NOT_IMPLEMENTED(Remove, (VARIANT index))
  HRESULT STDMETHODCALLTYPE Clear() override {
    // Only the list's references are released. A trigger that a caller still holds stays alive but
    // is no longer counted or described.
    triggers_.Clear();
    return S_OK;
  }

 private:
  ComList<ITrigger> triggers_;
};

// Type is fixed rather than stored, so it never appears in Describe. Only Id, Path, Arguments and
// WorkingDirectory do.
class FakeExecAction : public FakeDispatch<IExecAction> {
 public:
  FAKE_TEXT_PROPERTY(Id)
  HRESULT STDMETHODCALLTYPE get_Type(TASK_ACTION_TYPE* type) override {
    if (!type)
      return E_POINTER;
    *type = TASK_ACTION_EXEC;
    return S_OK;
  }
  FAKE_TEXT_PROPERTY(Path)
  FAKE_TEXT_PROPERTY(Arguments)
  FAKE_TEXT_PROPERTY(WorkingDirectory)

 protected:
  bool Implements(REFIID iid) const override {
    // Also answers for IAction, since the action collection hands actions out as IAction.
    return iid == __uuidof(IExecAction) || iid == __uuidof(IAction);
  }
};

class FakeActionCollection : public FakeDispatch<IActionCollection> {
 public:
  HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override {
    if (!count)
      return E_POINTER;
    *count = static_cast<LONG>(actions_.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Item(LONG index, IAction** action) override {
    if (index < 1 || index > static_cast<LONG>(actions_.size()))
      return E_INVALIDARG;
    // The list holds IExecAction pointers, and the cast gives the IAction base the caller asked
    // for.
    return Hand(static_cast<IAction*>(actions_[index - 1]), action);
  }
  FAKE_NOT_IMPLEMENTED(get__NewEnum, (IUnknown * *enumerator))
  FAKE_TEXT_PROPERTY(XmlText)
  HRESULT STDMETHODCALLTYPE Create(TASK_ACTION_TYPE type,
                                   IAction** action) override {
    // Only executable actions are modelled.
    if (type != TASK_ACTION_EXEC)
      return E_NOTIMPL;
    FakeExecAction* made = new FakeExecAction;
    // Ownership works as it does for triggers: the list keeps one reference and the caller gets
    // another.
    actions_.Add(made);
    made->Release();
    return Hand(static_cast<IAction*>(made), action);
  }
  FAKE_NOT_IMPLEMENTED(Remove, (VARIANT index))
  HRESULT STDMETHODCALLTYPE Clear() override {
    actions_.Clear();
    return S_OK;
  }
  // Context is stored like any other text property, and XmlText here is not parsed into actions
  // either.
  FAKE_TEXT_PROPERTY(Context)

 private:
  ComList<IExecAction> actions_;
};

// Appends "<prefix>.<name>=<value>" for every property of |object|.
void DescribeProperties(const std::string& prefix,
                        IUnknown* object,
                        std::vector<std::string>* lines) {
  // The cross-cast works for every fake in this file because each one derives from PropertyBag. An
  // object that does not is skipped silently.
  const PropertyBag* bag = dynamic_cast<const PropertyBag*>(object);
  if (!bag)
    return;
  for (const auto& property : bag->properties()) {
    lines->push_back(prefix + "." + property.first + "=" +
                     base::UTF16ToUTF8(property.second));
  }
}

class FakeTaskDefinition : public FakeDispatch<ITaskDefinition> {
 public:
  FakeTaskDefinition() {
    // Each child is made with one reference, taken over here.
    *registration_info_.Receive() = new FakeRegistrationInfo;
    *triggers_.Receive() = new FakeTriggerCollection;
    *settings_.Receive() = new FakeTaskSettings;
    *principal_.Receive() = new FakePrincipal;
    *actions_.Receive() = new FakeActionCollection;
  }

  HRESULT STDMETHODCALLTYPE
  get_RegistrationInfo(IRegistrationInfo** info) override {
    // The children are fixed for the definition's whole life, since the put_ methods are not
    // implemented. Every call therefore returns the same object, and changes made through it
    // persist.
    return Hand(registration_info_.get(), info);
  }
  FAKE_NOT_IMPLEMENTED(put_RegistrationInfo, (IRegistrationInfo * info))
  HRESULT STDMETHODCALLTYPE get_Triggers(ITriggerCollection** out) override {
    return Hand(triggers_.get(), out);
  }
  FAKE_NOT_IMPLEMENTED(put_Triggers, (ITriggerCollection * triggers))
  HRESULT STDMETHODCALLTYPE get_Settings(ITaskSettings** out) override {
    return Hand(settings_.get(), out);
  }
  FAKE_NOT_IMPLEMENTED(put_Settings, (ITaskSettings * settings))
  FAKE_TEXT_PROPERTY(Data)
  HRESULT STDMETHODCALLTYPE get_Principal(IPrincipal** out) override {
    return Hand(principal_.get(), out);
  }
  FAKE_NOT_IMPLEMENTED(put_Principal, (IPrincipal * principal))
  HRESULT STDMETHODCALLTYPE get_Actions(IActionCollection** out) override {
    return Hand(actions_.get(), out);
  }
  FAKE_NOT_IMPLEMENTED(put_Actions, (IActionCollection * actions))
  FAKE_TEXT_PROPERTY(XmlText)

  std::string Describe() {
    // Collects lines from the registration, the settings and the principal, then from each trigger
    // and each action numbered from 1, so the text depends only on the property values and not on
    // the order they were set.
    std::vector<std::string> lines;
    DescribeProperties("Registration", registration_info_.get(), &lines);
    DescribeProperties("Settings", settings_.get(), &lines);
    DescribeProperties("Principal", principal_.get(), &lines);
    LONG count = 0;
    triggers_->get_Count(&count);
    for (LONG i = 1; i <= count; ++i) {
      base::win::ScopedComPtr<ITrigger> trigger;
      // get_Item gives a new reference, which the ScopedComPtr releases at the end of each pass.
      triggers_->get_Item(i, trigger.Receive());
      DescribeProperties("Trigger" + base::IntToString(i), trigger.get(),
                         &lines);
    }
    // |count| is reused here and overwritten with the number of actions.
    actions_->get_Count(&count);
    for (LONG i = 1; i <= count; ++i) {
      base::win::ScopedComPtr<IAction> action;
      actions_->get_Item(i, action.Receive());
      DescribeProperties("Action" + base::IntToString(i), action.get(),
                         &lines);
    }
    // This is a byte-wise sort, so "Trigger10" lines come before "Trigger2" lines, and "Action1"
    // lines come before "Registration" lines. Example: an action path of C:\a.exe plus Settings
    // Enabled set to true gives "Action1.Path=C:\a.exe\nSettings.Enabled=true\n".
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const std::string& line : lines)
      text += line + "\n";
    // Every line ends with "\n", the last one included, and a definition with no properties gives
    // an empty string.
    return text;
  }

 private:
  base::win::ScopedComPtr<IRegistrationInfo> registration_info_;
  base::win::ScopedComPtr<ITriggerCollection> triggers_;
  base::win::ScopedComPtr<ITaskSettings> settings_;
  base::win::ScopedComPtr<IPrincipal> principal_;
  base::win::ScopedComPtr<IActionCollection> actions_;
};

class FakeRegisteredTask : public FakeDispatch<IRegisteredTask> {
 public:
  // Keeps a plain pointer to the store, which must outlive this object, and only the task's name.
  // Each call looks the task up again, so it sees changes and deletions made in the meantime.
  FakeRegisteredTask(FakeTaskStore* store, const base::string16& name)
      : store_(store), name_(name) {}

  HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override {
    return CopyToBstr(name_, name);
  }
  HRESULT STDMETHODCALLTYPE get_Path(BSTR* path) override {
    return CopyToBstr(kRootFolder + name_, path);
  }
  // Returns the state as the store holds it. Nothing in this file changes that state, Run
  // included.
  HRESULT STDMETHODCALLTYPE get_State(TASK_STATE* state) override {
    FakeTaskStore::Task* task = Find();
    // Once the task is deleted from the store, every lookup method fails with NotFound.
    if (!task)
      return NotFound();
    *state = task->state;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Enabled(VARIANT_BOOL* enabled) override {
    FakeTaskStore::Task* task = Find();
    if (!task)
      return NotFound();
    *enabled = task->enabled ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Enabled(VARIANT_BOOL enabled) override {
    FakeTaskStore::Task* task = Find();
    if (!task)
      return NotFound();
    // Changes the store's task directly. The definition's Settings Enabled property is separate
    // and stays as it was.
    task->enabled = enabled != VARIANT_FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Run(VARIANT parameters,
                                IRunningTask** running) override {
    if (!Find())
      return NotFound();
    std::string call = "Run " + base::UTF16ToUTF8(name_);
    // Parameters must be empty or a one-dimensional BSTR array, and any other VARIANT is rejected.
    // Example: a task "Update" run with "--a" and "--b" records "Run Update --a --b".
    if (V_VT(&parameters) == (VT_ARRAY | VT_BSTR)) {
      SAFEARRAY* array = V_ARRAY(&parameters);
      LONG lower = 0;
      // If the bounds cannot be read, these defaults make the loop run zero times.
      LONG upper = -1;
      ::SafeArrayGetLBound(array, 1, &lower);
      ::SafeArrayGetUBound(array, 1, &upper);
      for (LONG i = lower; i <= upper; ++i) {
        BSTR value = nullptr;
        ::SafeArrayGetElement(array, &i, &value);
        // SafeArrayGetElement hands back a copy of the BSTR, which is freed right after it is
        // appended.
        call += " " + base::UTF16ToUTF8(FromBstr(value));
        ::SysFreeString(value);
      }
    } else if (V_VT(&parameters) != VT_EMPTY) {
      return E_INVALIDARG;
    }
    store_->Record(call);
    // No running-task object is modelled, so callers get null.
    if (running)
      *running = nullptr;
    return S_OK;
  }
  FAKE_NOT_IMPLEMENTED(RunEx,
                       (VARIANT parameters,
                        LONG flags,
                        LONG session,
                        BSTR user,
                        IRunningTask** running))
  FAKE_NOT_IMPLEMENTED(GetInstances, (LONG flags, IRunningTaskCollection** out))
  HRESULT STDMETHODCALLTYPE get_LastRunTime(DATE* date) override {
    FakeTaskStore::Task* task = Find();
    if (!task)
      return NotFound();
    // A time of 0 means the task never ran. The answer is then the success code
    // SCHED_S_TASK_HAS_NOT_RUN, and |date| is left unwritten.
    if (task->last_run_time == 0)
      return SCHED_S_TASK_HAS_NOT_RUN;
    *date = task->last_run_time;
    return S_OK;
  }
  FAKE_NOT_IMPLEMENTED(get_LastTaskResult, (LONG * result))
  FAKE_NOT_IMPLEMENTED(get_NumberOfMissedRuns, (LONG * runs))
  FAKE_NOT_IMPLEMENTED(get_NextRunTime, (DATE * date))
  HRESULT STDMETHODCALLTYPE get_Definition(ITaskDefinition** out) override {
    FakeTaskStore::Task* task = Find();
    if (!task)
      return NotFound();
    // Gives out the stored definition itself, not a copy. Changes made through it show at once
    // here, but they reach the store's description only when the task is registered again.
    return Hand(task->definition.get(), out);
  }
  FAKE_NOT_IMPLEMENTED(get_Xml, (BSTR * xml))
  FAKE_NOT_IMPLEMENTED(GetSecurityDescriptor, (LONG info, BSTR* sddl))
  HRESULT STDMETHODCALLTYPE SetSecurityDescriptor(BSTR sddl,
                                                  LONG flags) override {
    FakeTaskStore::Task* task = Find();
    if (!task)
      return NotFound();
    // The SDDL text is kept as given; nothing checks it.
    task->security_descriptor = FromBstr(sddl);
    return S_OK;
  }
  FAKE_NOT_IMPLEMENTED(Stop, (LONG flags))
  FAKE_NOT_IMPLEMENTED(GetRunTimes,
                       (const LPSYSTEMTIME start,
                        const LPSYSTEMTIME end,
                        DWORD* count,
                        LPSYSTEMTIME* times))

 private:
  FakeTaskStore::Task* Find() {
    auto it = store_->tasks().find(name_);
    // Points into the store's map and stays valid until the task is erased.
    return it == store_->tasks().end() ? nullptr : &it->second;
  }

  FakeTaskStore* store_;
  const base::string16 name_;
};

class FakeRegisteredTaskCollection
    : public FakeDispatch<IRegisteredTaskCollection> {
 public:
  // The names are a snapshot, so tasks added later are not in it. A name deleted later gives a
  // task whose calls fail with NotFound.
  FakeRegisteredTaskCollection(FakeTaskStore* store,
                               std::vector<base::string16> names)
      : store_(store), names_(std::move(names)) {}

  HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override {
    if (!count)
      return E_POINTER;
    *count = static_cast<LONG>(names_.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Item(VARIANT index,
                                     IRegisteredTask** task) override {
    // Only VT_I4 indexes are accepted, and they are one-based. A task name passed as VT_BSTR is
    // rejected.
    if (V_VT(&index) != VT_I4 || V_I4(&index) < 1 ||
        V_I4(&index) > static_cast<LONG>(names_.size())) {
      return E_INVALIDARG;
    }
    if (!task)
      return E_POINTER;
    *task = new FakeRegisteredTask(store_, names_[V_I4(&index) - 1]);
    return S_OK;
  }
  FAKE_NOT_IMPLEMENTED(get__NewEnum, (IUnknown * *enumerator))

 private:
  FakeTaskStore* store_;
  const std::vector<base::string16> names_;
};

class FakeTaskFolder : public FakeDispatch<ITaskFolder> {
 public:
  explicit FakeTaskFolder(FakeTaskStore* store) : store_(store) {}

  HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override {
    return CopyToBstr(kRootFolder, name);
  }
  HRESULT STDMETHODCALLTYPE get_Path(BSTR* path) override {
    return CopyToBstr(kRootFolder, path);
  }
  FAKE_NOT_IMPLEMENTED(GetFolder, (BSTR path, ITaskFolder** folder))
  FAKE_NOT_IMPLEMENTED(GetFolders, (LONG flags, ITaskFolderCollection** out))
  FAKE_NOT_IMPLEMENTED(CreateFolder,
                       (BSTR name, VARIANT sddl, ITaskFolder** folder))
  FAKE_NOT_IMPLEMENTED(DeleteFolder, (BSTR name, LONG flags))
  HRESULT STDMETHODCALLTYPE GetTask(BSTR path,
                                    IRegisteredTask** task) override {
    if (!task)
      return E_POINTER;
    // The path is used as the store key as it stands, so "Update" finds a task registered as
    // "Update" but "\Update" does not.
    const base::string16 name = FromBstr(path);
    if (!store_->HasTask(name))
      return NotFound();
    *task = new FakeRegisteredTask(store_, name);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTasks(LONG flags,
                                     IRegisteredTaskCollection** out) override {
    if (!out)
      return E_POINTER;
    std::vector<base::string16> names;
    // The names come from the map, so the collection lists them in the map's key order.
    for (const auto& task : store_->tasks())
      names.push_back(task.first);
    *out = new FakeRegisteredTaskCollection(store_, std::move(names));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DeleteTask(BSTR name, LONG flags) override {
    const base::string16 task_name = FromBstr(name);
    // The delete is recorded even when no such task exists, and in that case NotFound is returned.
    store_->Record("Delete " + base::UTF16ToUTF8(task_name));
    return store_->tasks().erase(task_name) ? S_OK : NotFound();
  }
  FAKE_NOT_IMPLEMENTED(RegisterTask,
                       (BSTR path,
                        BSTR xml,
                        LONG flags,
                        VARIANT user,
                        VARIANT password,
                        TASK_LOGON_TYPE logon,
                        VARIANT sddl,
                        IRegisteredTask** task))
  HRESULT STDMETHODCALLTYPE RegisterTaskDefinition(
      BSTR path,
      ITaskDefinition* definition,
      LONG flags,
      VARIANT user,
      VARIANT password,
      TASK_LOGON_TYPE logon,
      VARIANT sddl,
      IRegisteredTask** task) override {
    const base::string16 name = FromBstr(path);
    // Every attempt is recorded before any check, so a failed registration still shows in the
    // record.
    store_->Record("Register " + base::UTF16ToUTF8(name));
    // A failure code set on the store makes every registration fail with that code and leaves the
    // task map untouched.
    if (FAILED(store_->register_result()))
      return store_->register_result();
    // Only definitions made by this file's NewTask can be stored; anything else gives
    // E_INVALIDARG.
    FakeTaskDefinition* fake = dynamic_cast<FakeTaskDefinition*>(definition);
    if (!fake)
      return E_INVALIDARG;
    const bool exists = store_->HasTask(name);
    // Example: flags TASK_UPDATE (4) masked with TASK_CREATE_OR_UPDATE (6) give 4, so a missing
    // name fails with NotFound. TASK_CREATE_OR_UPDATE gives 6 and creates the task, and
    // TASK_CREATE gives 2, which overwrites an existing task here.
    if ((flags & TASK_CREATE_OR_UPDATE) == TASK_UPDATE && !exists)
      return NotFound();
    // The store takes its own reference, and the caller keeps the one it already had.
    definition->AddRef();
    // Creates the entry when it is missing. For an existing entry, fields not set below, such as
    // enabled and state, keep their values.
    FakeTaskStore::Task& stored = store_->tasks()[name];
    *stored.definition.Receive() = definition;
    // Only a BSTR user is kept; an empty VARIANT or any other type stores an empty user.
    stored.user = V_VT(&user) == VT_BSTR ? FromBstr(V_BSTR(&user))
                                         : base::string16();
    stored.logon_type = logon;
    // The description is a snapshot taken now. FakeTaskStore::Describe returns it until the next
    // registration or AddTask under this name.
    stored.description = fake->Describe();
    if (task)
      *task = new FakeRegisteredTask(store_, name);
    return S_OK;
  }
  FAKE_NOT_IMPLEMENTED(GetSecurityDescriptor, (LONG info, BSTR* sddl))
  FAKE_NOT_IMPLEMENTED(SetSecurityDescriptor, (BSTR sddl, LONG flags))

 private:
  FakeTaskStore* store_;
};

class FakeTaskService : public FakeDispatch<ITaskService> {
 public:
  explicit FakeTaskService(FakeTaskStore* store) : store_(store) {}

  HRESULT STDMETHODCALLTYPE GetFolder(BSTR path,
                                      ITaskFolder** folder) override {
    // Until Connect succeeds on this service object, folders and definitions are refused with
    // ERROR_ONLY_IF_CONNECTED.
    if (!connected_)
      return HRESULT_FROM_WIN32(ERROR_ONLY_IF_CONNECTED);
    // Only the root "\" exists, so any other path gives NotFound.
    if (FromBstr(path) != kRootFolder)
      return NotFound();
    if (!folder)
      return E_POINTER;
    *folder = new FakeTaskFolder(store_);
    return S_OK;
  }
  FAKE_NOT_IMPLEMENTED(GetRunningTasks,
                       (LONG flags, IRunningTaskCollection** tasks))
  HRESULT STDMETHODCALLTYPE NewTask(DWORD flags,
                                    ITaskDefinition** definition) override {
    if (!connected_)
      return HRESULT_FROM_WIN32(ERROR_ONLY_IF_CONNECTED);
    if (!definition)
      return E_POINTER;
    *definition = new FakeTaskDefinition;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Connect(VARIANT server,
                                    VARIANT user,
                                    VARIANT domain,
                                    VARIANT password) override {
    // The store's connect_result decides the outcome: a failure code is returned and the service
    // stays unconnected. Server, user, domain and password are ignored.
    if (FAILED(store_->connect_result()))
      return store_->connect_result();
    connected_ = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Connected(VARIANT_BOOL* connected) override {
    *connected = connected_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  FAKE_NOT_IMPLEMENTED(get_TargetServer, (BSTR * server))
  FAKE_NOT_IMPLEMENTED(get_ConnectedUser, (BSTR * user))
  FAKE_NOT_IMPLEMENTED(get_ConnectedDomain, (BSTR * domain))
  FAKE_NOT_IMPLEMENTED(get_HighestVersion, (DWORD * version))

 private:
  FakeTaskStore* store_;
  bool connected_ = false;
};

}  // namespace

FakeTaskStore::FakeTaskStore() {}

FakeTaskStore::~FakeTaskStore() {}

TaskSchedulerV2::ServiceFactory FakeTaskStore::MakeFactory() {
  // Each call of the factory makes a new, unconnected service that points to this store, so the
  // store must outlive every service it makes.
  return [this](ITaskService** service) {
    *service = new FakeTaskService(this);
    return S_OK;
  };
}

void FakeTaskStore::AddTask(const base::string16& name,
                            const base::string16& program,
                            bool enabled) {
  // Builds the definition through the same fake COM calls that other code would use, so its
  // description has the same form as a registered one: "Action1.Path=<program>\n".
  FakeTaskDefinition* definition = new FakeTaskDefinition;
  base::win::ScopedComPtr<IActionCollection> actions;
  base::win::ScopedComPtr<IAction> action;
  base::win::ScopedComPtr<IExecAction> exec;
  definition->get_Actions(actions.Receive());
  actions->Create(TASK_ACTION_EXEC, action.Receive());
  action.QueryInterface(&exec);
  BSTR path = ::SysAllocString(program.c_str());
  exec->put_Path(path);
  ::SysFreeString(path);
  // Replaces any task of the same name. Reset releases the old definition before the new one is
  // taken over with the reference it was made with.
  Task& task = tasks_[name];
  task.definition.Reset();
  *task.definition.Receive() = definition;
  // Enabled is set on the store's task rather than through Settings, so it is not part of the
  // description.
  task.enabled = enabled;
  task.description = definition->Describe();
}

bool FakeTaskStore::HasTask(const base::string16& name) const {
  return tasks_.count(name) != 0;
}

std::string FakeTaskStore::Describe(const base::string16& name) const {
  auto it = tasks_.find(name);
  // An unknown name gives an empty string, the same text as a task registered with no properties
  // set.
  return it == tasks_.end() ? std::string() : it->second.description;
}

}  // namespace installer
}  // namespace brivo
