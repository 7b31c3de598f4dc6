// Test support: a registry-template resolver that answers from a map (any
// other name with the name itself) and records into one hive's key list.

#ifndef DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_FAKE_REGISTRY_TEMPLATE_RESOLVER_H_
#define DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_FAKE_REGISTRY_TEMPLATE_RESOLVER_H_

#include <map>
#include <utility>

#include "desktop/launcher/installer/service/transactions/registry_template.h"

namespace brivo {
namespace installer {

class FakeRegistryTemplateResolver : public RegistryTemplateResolver {
 public:
  explicit FakeRegistryTemplateResolver(
      std::map<base::string16, base::string16> values)
      : values_(std::move(values)) {}
  ~FakeRegistryTemplateResolver() override = default;

  base::string16 ExpandVariable(const base::string16& name) override {
    auto it = values_.find(name);
    return it == values_.end() ? name : it->second;
  }
  RegistryKeyList* GetInstallLogKeys(HKEY root) override {
    return root == recorded_hive_ ? log_keys_ : nullptr;
  }

  void Set(const base::string16& name, const base::string16& value) {
    values_[name] = value;
  }
  // Values written to |hive| are recorded into |keys| (null: none).
  void RecordInto(HKEY hive, RegistryKeyList* keys) {
    recorded_hive_ = hive;
    log_keys_ = keys;
  }

 private:
  std::map<base::string16, base::string16> values_;
  HKEY recorded_hive_ = nullptr;
  RegistryKeyList* log_keys_ = nullptr;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_FAKE_REGISTRY_TEMPLATE_RESOLVER_H_
