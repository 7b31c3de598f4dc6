/*
 * Tests of template rows. ExpandPlaceholders runs against a fake resolver, and
 * CreateRegistryOperation is applied through a Transaction on HKEY_CURRENT_USER under the fixture
 * key. The fixture's resolver maps {Root} to that key and {Product} to "Brivo", so
 * "{Root}\{Product}" names the same key as Path(L"Brivo"). The cases check the bytes written for
 * each supported kind, deletions and their rollback, rows skipped by their conditions, an
 * unsupported kind, and what reaches the install log.
 */
#include "desktop/launcher/installer/service/transactions/create_registry_operation.h"

#include <map>
#include <memory>
#include <string>

#include "base/strings/utf_string_conversions.h"
#include "base/win/windows_version.h"
#include "desktop/launcher/installer/service/transactions/fake_registry_template_resolver.h"
#include "desktop/launcher/installer/service/transactions/operation.h"
#include "desktop/launcher/installer/service/transactions/test_registry_key.h"
#include "desktop/launcher/installer/service/transactions/transaction.h"
#include "gtest/gtest.h"

namespace brivo {
namespace installer {
namespace {

using FakeResolver = FakeRegistryTemplateResolver;

TEST(ExpandPlaceholdersTest, ExpandsEachPlaceholderOnceFromTheTemplate) {
  // Two entries hold placeholders in their own replacement text, to show that inserted text is not
  // scanned again.
  FakeResolver resolver({{L"Product", L"Brivo"},
                         {L"Stream", L"Stable"},
                         {L"InstallFolder", L"C:\\a {InstallFolder} {x}"},
                         {L"Loop", L"{Loop}"}});
  struct {
    const wchar_t* text;
    const wchar_t* expanded;
  } const kCases[] = {
      {L"Software\\{Product}{Stream}", L"Software\\BrivoStable"},
      // Inserted texts are never expanded again.
      {L"\"{InstallFolder}\\Launcher.exe\"",
       L"\"C:\\a {InstallFolder} {x}\\Launcher.exe\""},
      {L"{Loop}{Loop}", L"{Loop}{Loop}"},
      // Unknown names stand for themselves (the resolver's answer).
      {L"{Unknown}", L"Unknown"},
      {L"no placeholder", L"no placeholder"},
      {L"", L""},
      {L"open { only", L"open { only"},
      {L"close } only", L"close } only"},
      {L"{a{Product}", L"{aBrivo"},
      {L"{Product}}", L"Brivo}"},
  };
  // Traced: in "{a{Product}" the name runs from the last '{' before the '}', so "{a" stays as text
  // and "{Product}" becomes "Brivo".
  for (const auto& test : kCases)
    EXPECT_EQ(test.expanded, ExpandPlaceholders(test.text, &resolver))
        << test.text;
}

class CreateRegistryOperationTest : public RegistryOperationTest {
 protected:
  void SetUp() override {
    RegistryOperationTest::SetUp();
    resolver_ = std::make_unique<FakeResolver>(
        std::map<base::string16, base::string16>{
            {L"Root", key_path_},
            {L"Product", L"Brivo"},
            {L"InstallFolder", L"C:\\p {x}"}});
  }

  // Builds and executes |row| for HKCU; false when either fails.
  bool Apply(const RegistryTemplateRow& row,
             const RegistryTemplateConditions& conditions = kWin7Stable) {
    // A row that its conditions skip counts as a failure here, as does an unwritable kind or a
    // failed Execute.
    std::unique_ptr<Operation> operation;
    if (!CreateRegistryOperation(row, HKEY_CURRENT_USER, resolver_.get(),
                                 conditions, &operation) ||
        !operation) {
      return false;
    }
    return transaction_.Execute(std::move(operation));
  }

  // Every row with minimum version 1 and minimum stream 0 applies under these conditions.
  static constexpr RegistryTemplateConditions kWin7Stable = {
      base::win::VERSION_WIN7, 4};

  std::unique_ptr<FakeResolver> resolver_;
  Transaction transaction_;
};

// The out-of-class definition is needed before C++17, because binding the constexpr member to
// Apply's reference parameter odr-uses it.
constexpr RegistryTemplateConditions CreateRegistryOperationTest::kWin7Stable;

TEST_F(CreateRegistryOperationTest, WritesEveryKindWithExpandedTexts) {
  // Fields in order: key, value name, kind, data, minimum Windows version, hive, minimum stream,
  // clean level.
  const RegistryTemplateRow kRows[] = {
      {L"{Root}\\{Product}", L"Text {Product}", REG_SZ,
       TextData(L"\"{InstallFolder}\\x.exe\""), 1, nullptr, 0, 1},
      {L"{Root}\\{Product}", nullptr, REG_EXPAND_SZ, TextData(nullptr), 1,
       nullptr, 0, 1},
      {L"{Root}\\{Product}", L"Number", REG_DWORD, NumberData(0x01020304), 1,
       nullptr, 0, 0},
      {L"{Root}\\{Product}", L"Bytes", REG_BINARY, BytesData("\x01\x00\xff", 3),
       1, nullptr, 0, 0},
      {L"{Root}\\{Product}", L"{Product}", REG_NONE, NoData(), 1, nullptr, 0,
       0},
  };
  for (const RegistryTemplateRow& row : kRows)
    ASSERT_TRUE(Apply(row)) << row.value_name;

  // All five rows wrote to this one key.
  const base::string16 key = Path(L"Brivo");
  struct {
    const wchar_t* name;
    DWORD type;
    std::string data;
  } const kExpected[] = {
      {L"Text Brivo", REG_SZ,
       std::string(reinterpret_cast<const char*>(L"\"C:\\p {x}\\x.exe\""),
                   34)},
      {L"", REG_EXPAND_SZ, std::string(2, '\0')},
      {L"Number", REG_DWORD, std::string("\x04\x03\x02\x01", 4)},
      {L"Bytes", REG_BINARY, std::string("\x01\x00\xff", 3)},
      {L"Brivo", REG_NONE, std::string()},
  };
  // The REG_SZ text has 16 characters, so with its terminator it takes 17 * 2 = 34 bytes, and its
  // "{x}" came from the resolver and stays unexpanded. The null value name wrote the default
  // value, and the null text gave only the 2-byte terminator.
  for (const auto& expected : kExpected) {
    DWORD type = 0;
    std::string data;
    ASSERT_TRUE(ReadValue(key, expected.name, &type, &data)) << expected.name;
    EXPECT_EQ(expected.type, type) << expected.name;
    EXPECT_EQ(expected.data, data) << expected.name;
  }
}

TEST_F(CreateRegistryOperationTest, DeleteRowsUseTheExpandedKey) {
  // Gives ddeexec a subkey, so deleting it leaves a whole subtree for rollback to bring back.
  WriteValue(Path(L"Brivo\\ddeexec\\Topic"), L"", REG_SZ, std::string(2, 0));
  WriteValue(Path(L"Brivo"), L"v", REG_SZ, std::string(2, 0));
  ASSERT_TRUE(Apply({L"{Root}\\{Product}\\ddeexec", nullptr,
                     kRegistryDeleteKey, NoData(), 1, nullptr, 0, 0}));
  EXPECT_FALSE(KeyExists(Path(L"Brivo\\ddeexec")));
  ASSERT_TRUE(Apply({L"{Root}\\{Product}", L"v", kRegistryDeleteValue,
                     NoData(), 1, nullptr, 0, 0}));
  DWORD type = 0;
  std::string data;
  EXPECT_FALSE(ReadValue(Path(L"Brivo"), L"v", &type, &data));

  // Rollback restores both the deleted tree with its subkey and the deleted value.
  transaction_.Rollback();
  EXPECT_TRUE(KeyExists(Path(L"Brivo\\ddeexec\\Topic")));
  EXPECT_TRUE(ReadValue(Path(L"Brivo"), L"v", &type, &data));
}

TEST_F(CreateRegistryOperationTest, RowsOutsideTheirConditionsGiveNoOperation) {
  struct {
    RegistryTemplateRow row;
    RegistryTemplateConditions conditions;
    bool applies;
  } const kCases[] = {
      {{L"k", L"v", REG_SZ, TextData(L""), base::win::VERSION_VISTA, nullptr,
        0, 0},
       {base::win::VERSION_XP, 4},
       false},
      {{L"k", L"v", REG_SZ, TextData(L""), base::win::VERSION_VISTA, nullptr,
        0, 0},
       {base::win::VERSION_VISTA, 4},
       true},
      {{L"k", L"v", REG_SZ, TextData(L""), 1, HKEY_LOCAL_MACHINE, 0, 0},
       kWin7Stable,
       false},
      {{L"k", L"v", REG_SZ, TextData(L""), 1, HKEY_CURRENT_USER, 0, 0},
       kWin7Stable,
       true},
      {{L"k", L"v", REG_SZ, TextData(L""), 1, nullptr, 4, 0},
       {base::win::VERSION_WIN7, 3},
       false},
      {{L"k", nullptr, kRegistryDeleteKey, NoData(), 1, HKEY_LOCAL_MACHINE, 0,
        0},
       kWin7Stable,
       false},
  };
  // The last case shows that the hive test comes before the kind: even a key deletion gives no
  // operation for another hive.
  for (const auto& test : kCases) {
    std::unique_ptr<Operation> operation;
    EXPECT_TRUE(CreateRegistryOperation(test.row, HKEY_CURRENT_USER,
                                        resolver_.get(), test.conditions,
                                        &operation));
    EXPECT_EQ(test.applies, operation != nullptr)
        << test.conditions.windows_version << " " << test.conditions.stream;
  }
}

TEST_F(CreateRegistryOperationTest, UnknownKindFails) {
  std::unique_ptr<Operation> operation;
  EXPECT_FALSE(CreateRegistryOperation(
      {L"k", L"v", REG_MULTI_SZ, TextData(L"a"), 1, nullptr, 0, 0},
      HKEY_CURRENT_USER, resolver_.get(), kWin7Stable, &operation));
  // The reset at the start of CreateRegistryOperation keeps the out parameter null on failure.
  EXPECT_EQ(nullptr, operation);
}

TEST_F(CreateRegistryOperationTest, RecordsWrittenValuesIntoTheLogOfTheHive) {
  RegistryKeyList keys;
  resolver_->RecordInto(HKEY_CURRENT_USER, &keys);
  ASSERT_TRUE(Apply({L"{Root}\\{Product}\\shell", L"a", REG_SZ,
                     TextData(L"{Product}"), 1, nullptr, 0, 2}));
  ASSERT_TRUE(Apply({L"{Root}\\BRIVO\\SHELL", L"b", REG_DWORD,
                     NumberData(255), 1, nullptr, 0, 1}));
  // Deletions record nothing.
  ASSERT_TRUE(Apply({L"{Root}\\other", nullptr, kRegistryDeleteKey, NoData(),
                     1, nullptr, 0, 3}));
  ASSERT_TRUE(Apply({L"{Root}\\other", L"c", kRegistryDeleteValue, NoData(),
                     1, nullptr, 0, 3}));

  // The two written rows name the same key in different case and merge into one entry. That entry
  // keeps the first row's spelling and its clean level 2.
  ASSERT_EQ(1u, keys.size());
  EXPECT_EQ(2, keys[0].clean_level);
  EXPECT_EQ(base::WideToUTF8(key_path_) + "\\Brivo\\shell", keys[0].path);
  ASSERT_EQ(2u, keys[0].values.size());
  EXPECT_EQ("REG_SZ", keys[0].values[0].type);
  EXPECT_EQ("Brivo", keys[0].values[0].data);
  // The DWORD 255 is logged as the hex text "000000ff".
  EXPECT_EQ("000000ff", keys[0].values[1].data);

  // Another hive records nothing.
  resolver_->RecordInto(HKEY_LOCAL_MACHINE, &keys);
  // The list is now registered for HKLM, so this HKCU write adds nothing to it.
  ASSERT_TRUE(Apply({L"{Root}\\x", L"d", REG_SZ, TextData(L""), 1, nullptr, 0,
                     1}));
  EXPECT_EQ(1u, keys.size());
}

}  // namespace
}  // namespace installer
}  // namespace brivo
