// The main window's commands by control name: each menu item, toolbar
// button and toggle ("mnNew", "btnPlay", "chkMidiIn") maps to one action of
// the model. The window binds each widget to Trigger(name); tests run a
// command the same way. The table also keeps each command's enabled and
// checked state and tells the view when they change. Arrays of menu items
// ("mnHistory", "mnPlugin") take the item's index.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace nesk {

class MainWindowView;

class CommandTable {
 public:
  using Action = std::function<void()>;
  using IndexedAction = std::function<void(int32_t index)>;

  // Adds (or replaces) a command. A toggle's checked state is flipped before
  // its action runs, as a check-box click does.
  void Add(std::string name, Action action);
  void AddToggle(std::string name, Action action);
  void AddIndexed(std::string name, IndexedAction action);

  bool Has(std::string_view name) const;
  std::vector<std::string> Names() const;
  bool IsToggle(std::string_view name) const;
  bool IsIndexed(std::string_view name) const;

  // Runs a command as a click would: a disabled or unknown command does
  // nothing (false). The caller's guard reports errors; Trigger passes them on.
  bool Trigger(std::string_view name, int32_t index = -1);

  // State, reported to the view when one is attached.
  void SetEnabled(std::string_view name, bool enabled);
  void SetChecked(std::string_view name, bool checked);
  void SetCaption(std::string_view name, const std::string& caption);
  bool Enabled(std::string_view name) const;
  bool Checked(std::string_view name) const;
  std::string Caption(std::string_view name) const;

  void AttachView(MainWindowView* view) { view_ = view; }

 private:
  struct Entry {
    IndexedAction action;
    bool toggle = false;
    bool indexed = false;
  };
  struct State {
    bool enabled = true;
    bool checked = false;
    std::string caption;
  };
  std::map<std::string, Entry, std::less<>> commands_;
  std::map<std::string, State, std::less<>> states_;
  MainWindowView* view_ = nullptr;
};

}  // namespace nesk
