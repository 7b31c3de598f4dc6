/*
 * Tests the installer message format in both directions. WireLayout pins the exact bytes of a
 * total-steps message, so a change to the signature, the field order or the pickle's alignment
 * shows up as a byte mismatch. Dispatch runs a table of cases. Each case builds a fresh pickle,
 * passes it to DispatchInstallerMessage with a new RecordingInstallerObserver, and compares the
 * recorded calls with the case's expectation.
 */
#include "desktop/launcher/installer/ipc/installer_message.h"

#include <stdint.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "base/pickle.h"
#include "desktop/launcher/installer/ipc/recording_installer_observer.h"
#include "gtest/gtest.h"

namespace brivo {
namespace installer {
namespace {

TEST(InstallerMessageTest, WireLayout) {
  std::unique_ptr<InstallerMessage> message =
      CreateInstallerMessage(IPC_MESSAGE_TOTAL_STEPS);
  message->WriteInt(8);

  // The payload size of 32 is 4 for the string length, 19 signature bytes padded to 20 because
  // pickle fields are 4-byte aligned, 4 for the type and 4 for the step count. With the 4-byte
  // header, the message is 36 bytes.
  const uint8_t expected[] = {
      32, 0, 0, 0,   // payload size
      19, 0, 0, 0,   // signature length
      ':', 'I', 'n', 's', 't', 'a', 'l', 'l', 'e', 'r', ' ',
      'm', 'e', 's', 's', 'a', 'g', 'e', ':',
      0,             // alignment
      3, 0, 0, 0,    // type
      8, 0, 0, 0,    // payload of the type
  };
  // Checked first, so that memcmp never reads past the pickle's data.
  ASSERT_EQ(sizeof(expected), message->size());
  EXPECT_EQ(0, memcmp(expected, message->data(), sizeof(expected)));
}

// Each case builds a message and names the observer call it must make; an
// empty expectation means the message is rejected without any call.
TEST(InstallerMessageTest, Dispatch) {
  struct Case {
    const char* name;
    std::function<base::Pickle()> build;
    const char* expected_call;
  };
  // typed returns a builder rather than a pickle, so each message is built inside the loop. A null
  // payload leaves just the signature and the type.
  auto typed = [](int type, std::function<void(base::Pickle*)> payload) {
    return [type, payload]() {
      // Copies the Pickle part out of the InstallerMessage, so the builder can return it by value
      // after the temporary unique_ptr is gone.
      base::Pickle message = *CreateInstallerMessage(type);
      if (payload)
        payload(&message);
      return message;
    };
  };
  const Case cases[] = {
      {"starting true", typed(0, [](base::Pickle* m) { m->WriteBool(true); }),
       "OnStartingNewMainProcess(true)"},
      {"starting false", typed(0, [](base::Pickle* m) { m->WriteInt(0); }),
       "OnStartingNewMainProcess(false)"},
      {"returned", typed(1, nullptr), "OnReturnedToPreviousMainProcess"},
      {"unnamed", typed(2, nullptr), "OnUnnamedNotification"},
      {"total steps", typed(3, [](base::Pickle* m) { m->WriteInt(8); }),
       "OnTotalSteps(8)"},
      {"step", typed(4, nullptr), "OnStep"},
      {"error",
       typed(5,
             [](base::Pickle* m) {
               m->WriteInt(37054);
               m->WriteString16(L"C:\\A");
               m->WriteString("Could not create installation folder");
             }),
       "OnError(37054, C:\\A, Could not create installation folder)"},
      {"success", typed(6, nullptr), "OnSuccess"},
      // Rejected messages.
      {"empty pickle", [] { return base::Pickle(); }, ""},
      {"not a pickle",
       [] { return base::Pickle(base::Pickle("abc", 3)); }, ""},
      {"wrong signature",
       [] {
         base::Pickle m;
         // Differs from the real signature only in its first letter's case, which must be enough
         // to reject it.
         m.WriteString(":installer message:");
         m.WriteInt(IPC_MESSAGE_STEP);
         return m;
       },
       ""},
      {"no type",
       [] {
         base::Pickle m;
         // Signature alone, so the type read fails.
         m.WriteString(kInstallerMessageSignature);
         return m;
       },
       ""},
      {"unknown type", typed(7, nullptr), ""},
      {"negative type", typed(-1, nullptr), ""},
      {"starting without flag", typed(0, nullptr), ""},
      {"total steps without count", typed(3, nullptr), ""},
      {"error with code only",
       typed(5, [](base::Pickle* m) { m->WriteInt(37050); }), ""},
      {"error without detail",
       typed(5,
             [](base::Pickle* m) {
               m->WriteInt(37050);
               m->WriteString16(L"text");
             }),
       ""},
      {"error with overlong text",
       typed(5,
             [](base::Pickle* m) {
               m->WriteInt(37050);
               // Writes the length prefix that a string16 would have. Reading 1000 UTF-16 units
               // needs 2000 bytes, but only the 8 bytes of the "x" string remain, so ReadString16
               // fails.
               m->WriteInt(1000);  // Claims 1000 UTF-16 units.
               m->WriteString("x");
             }),
       ""},
  };
  for (const Case& test_case : cases) {
    // Tags any failing expectation with the case name, since all cases share one test.
    SCOPED_TRACE(test_case.name);
    // A fresh observer per case keeps calls from one case out of the next case's check.
    RecordingInstallerObserver observer;
    const base::Pickle message = test_case.build();
    const bool dispatched = DispatchInstallerMessage(message, &observer);
    // expected_call is never null, so an empty string is what marks a message that must be
    // rejected.
    if (*test_case.expected_call) {
      EXPECT_TRUE(dispatched);
      // Expecting a one-element vector checks that exactly one call was made, not merely the right
      // one.
      EXPECT_EQ(std::vector<std::string>{test_case.expected_call},
                observer.calls());
    } else {
      EXPECT_FALSE(dispatched);
      EXPECT_TRUE(observer.calls().empty());
    }
  }
}

}  // namespace
}  // namespace installer
}  // namespace brivo
