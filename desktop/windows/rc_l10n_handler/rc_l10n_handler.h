#ifndef DESKTOP_WINDOWS_RC_L10N_HANDLER_RC_L10N_HANDLER_H_
#define DESKTOP_WINDOWS_RC_L10N_HANDLER_RC_L10N_HANDLER_H_

// <windows.h> defines LoadString as LoadStringW; including it here keeps
// the method's name the same in every file that sees this header.
#include <windows.h>

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "base/strings/string16.h"

// The installer's user-interface texts in one chosen language: string-table
// resources of the main module, looked up by message id and language. The
// languages the module carries are listed in its resource 134 of type "TXT",
// one code per line.
class RcL10nHandler {
 public:
  RcL10nHandler(const RcL10nHandler&) = delete;
  RcL10nHandler& operator=(const RcL10nHandler&) = delete;

  // The process-wide handler, created on first use (safe from any thread)
  // and deleted by the at-exit manager.
  static RcL10nHandler* GetInstance();
  static void DeleteInstance();

  // Chooses the language for later lookups: |*language| (converted by
  // ConvertIsoLanguage) when it is available, else the first of the user's
  // preferred UI languages that is available as such or after adjustments,
  // else "en". |*language| receives the choice; returns its language id
  // (0 for a code outside the table), which the handler keeps.
  LANGID SetLanguage(base::string16* language);

  // The text of |message_id| in the chosen language.
  base::string16 GetString(int message_id) const;
  // The same with "$1" replaced by |replacement|.
  base::string16 GetStringWithReplacement(
      int message_id,
      const base::string16& replacement) const;
  // The text of |message_id| in |language|.
  base::string16 GetStringForLanguage(const base::string16& language,
                                      int message_id) const;

  LANGID language_id() const { return language_id_; }

  // The codes listed in the main module, read anew on every call. Empty when
  // the list is missing; empty lines name no language and are left out.
  static std::vector<base::string16> GetAvailableLanguages();
  // Whether |language| (ASCII, any case) is listed. The empty code never is.
  static bool IsLanguageAvailable(const base::string16& language);
  // "no" -> "nb", "pt" -> "pt-PT", "tl" -> "fil"; any other code unchanged.
  static base::string16 ConvertIsoLanguage(const base::string16& language);
  // Windows language id of a code (any case); 0 for an unknown or empty one.
  static LANGID LanguageToLcid(const base::string16& language);
  // The text of |message_id| from the main module's string table in
  // |language_id| (0 leaves the choice to Windows). With |replacements|,
  // "$1".."$n" are replaced; without, the text is returned as it is. Empty
  // when the string cannot be found.
  static base::string16 LoadString(
      LANGID language_id,
      int message_id,
      const std::vector<base::string16>* replacements);

 private:
  RcL10nHandler();
  ~RcL10nHandler();

  LANGID language_id_;
};

// RcL10nHandler::GetInstance.
RcL10nHandler* GetL10nHandler();

namespace rc_l10n {

// The text at |position| (0..15) of a string-table block of |size_in_units|
// 16-bit units: each entry is a length followed by that many units. False
// when the block ends before the entry does.
bool ReadStringFromBlock(const uint16_t* block,
                         size_t size_in_units,
                         int position,
                         base::string16* text);

// The code to try after a preferred UI language |entry| was not available:
// its language part, with a region suffix for Spanish, Chinese and English,
// and "no" -> "nb", "fil" -> "tl". Entries without a "-" after the first
// character are returned unchanged.
base::string16 AdjustPreferredLanguage(const base::string16& entry);

}  // namespace rc_l10n

#endif  // DESKTOP_WINDOWS_RC_L10N_HANDLER_RC_L10N_HANDLER_H_
