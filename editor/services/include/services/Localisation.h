// Localisation of the editor's texts from the folder "res" of the program
// folder: the message table res\message.txt behind GetMessageText (declared in
// Messages.h), and the per-form caption files that replace the texts forms
// carry from their design. Caption files are named by NameCode, a reversible
// letter code of the form's name computed with base-10000 big numbers.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "services/Messages.h"
#include "services/StringMap.h"

namespace nesk {

// The process-wide message table (key: the Japanese source text).
clsMap& MessageMap();
// Empties MessageMap and fills it from res\message.txt when that file exists.
void LoadMessages();
// The text without one pair of surrounding double quotes when it has at least
// three characters and begins and ends with one; else the text unchanged.
std::string Unquote(std::string_view text);

// ---- Big numbers: limbs in base 10000, limb 0 least significant. ----
using BigNumber = std::vector<int32_t>;
bool BigIsZero(const BigNumber& x);
// x + a for a > 0; x unchanged for a <= 0.
BigNumber BigAddSmall(const BigNumber& x, int32_t a);
// x * m for a small positive m.
BigNumber BigMulSmall(const BigNumber& x, int32_t m);
// x / d; d receives the remainder (a d below 1 gives x back and d = 0).
BigNumber BigDivSmall(const BigNumber& x, int32_t& d);
// The number b0 + b1*256 + ... of the text's CP932 bytes (last byte most significant).
BigNumber BigFromText(std::string_view text);
// The inverse of BigFromText.
std::string BigToText(const BigNumber& x);
// Base 26 with the letters "A" to "Z", most significant first; zero gives "".
std::string BigToLetters(const BigNumber& x);
// The inverse of BigToLetters; every "-" is removed first, and a character
// below "A" adds nothing.
BigNumber BigFromLetters(std::string_view letters);

// NameCode: the text's CP932 bytes as one number in small letters "a"-"z"
// ("abc" -> "ogozp"); DecodeName reverses it (capitals and "-" allowed).
std::string EncodeName(std::string_view text);
std::string DecodeName(std::string_view code);

// ---- Caption files ----

enum class ControlKind {
  MenuItem,
  Label,
  CommandButton,
  CheckBox,
  OptionButton,  // option (radio) buttons
  Frame,
  TabStrip,
  ListView,
  ComboBox,
  ListBox,
  Other,
};

// One control of a form as the caption files see it.
struct LocalizableControl {
  std::string name;
  int32_t element = -1;  // index within a control array; -1 when not an element of one
  ControlKind kind = ControlKind::Other;
  std::string caption;
  std::string toolTip;
  // Tab captions of a tab strip, column header texts of a list view, items of
  // a combo box or list box.
  std::vector<std::string> items;
};

enum class CaptionProperty { FormCaption, Caption, ToolTipText, List, TabTitle, ColumnHeader };

// One text a caption file sets.
struct CaptionText {
  CaptionProperty property = CaptionProperty::Caption;
  std::string control;   // empty for FormCaption
  int32_t element = -1;  // control-array index, -1 for none
  int32_t item = 0;      // list item (from 0), tab or column header (from 1)
  std::string text;
};

// What a form offers to the caption files. Controls() must list the controls
// in the same fixed order whenever it is called; names are unique apart from
// the elements of control arrays.
class LocalizableForm {
 public:
  virtual ~LocalizableForm() = default;
  virtual std::string FormName() const = 0;
  virtual std::string FormCaption() const = 0;
  virtual void SetFormCaption(std::string_view caption) = 0;
  virtual std::vector<LocalizableControl> Controls() const = 0;
  // Sets one text. A control, property or index the form does not have is
  // ignored without a message.
  virtual void SetControlText(const CaptionText& text) = 0;
};

// res\<first 10 letters of EncodeName(form)>.<kind>string.txt, kind "menu" or
// "labelbutton".
std::string CaptionFilePath(std::string_view form_name, std::string_view kind);
// The texts the form's caption file of that kind sets, in file order; empty
// when the res folder or the file is missing.
std::vector<CaptionText> ReadResourceStrings(std::string_view form_name, std::string_view kind);
// Reads the caption file and sets every text it names on the form.
void ApplyResourceStrings(LocalizableForm& form, std::string_view kind);
void LocalizeMenus(LocalizableForm& form);
void LocalizeLabelsButtons(LocalizableForm& form);
// Write the caption files from the form's current texts (templates for
// translators). Throw std::runtime_error when the file cannot be written.
void ExportMenuStrings(const LocalizableForm& form);
void ExportLabelButtonStrings(const LocalizableForm& form, bool lists = false);

}  // namespace nesk
