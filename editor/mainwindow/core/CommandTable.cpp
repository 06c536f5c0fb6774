/*
 * Maps command names to actions and runs them on request, refusing names that are unknown or
 * disabled. Actions live in commands_, while the enabled, checked and caption values live in
 * states_ under the same kind of key, so a state can be set before its command is added and
 * outlasts a replaced action. The setters store the value first and then pass it to view_ when
 * there is one.
 */
#include "mainwindow/CommandTable.h"

#include "mainwindow/MainWindowView.h"

namespace nesk {

void CommandTable::Add(std::string name, Action action) {
  // The wrapper drops the index, so plain and indexed actions share one signature. Adding a name
  // again replaces its entry.
  commands_[std::move(name)] = Entry{[a = std::move(action)](int32_t) { a(); }, false, false};
}

void CommandTable::AddToggle(std::string name, Action action) {
  commands_[std::move(name)] = Entry{[a = std::move(action)](int32_t) { a(); }, true, false};
}

void CommandTable::AddIndexed(std::string name, IndexedAction action) {
  commands_[std::move(name)] = Entry{std::move(action), false, true};
}

bool CommandTable::Has(std::string_view name) const { return commands_.find(name) != commands_.end(); }

std::vector<std::string> CommandTable::Names() const {
  std::vector<std::string> names;
  for (const auto& [name, entry] : commands_) names.push_back(name);
  return names;
}

bool CommandTable::IsToggle(std::string_view name) const {
  auto it = commands_.find(name);
  return it != commands_.end() && it->second.toggle;
}

bool CommandTable::IsIndexed(std::string_view name) const {
  auto it = commands_.find(name);
  return it != commands_.end() && it->second.indexed;
}

bool CommandTable::Trigger(std::string_view name, int32_t index) {
  auto it = commands_.find(name);
  if (it == commands_.end() || !Enabled(name)) return false;
  // The mark flips before the action runs, so an action that reads Checked sees the new value: an
  // unchecked toggle is already checked by then.
  if (it->second.toggle) SetChecked(name, !Checked(name));
  // The action may replace the table's entries; run a copy.
  IndexedAction action = it->second.action;
  action(index);
  return true;
}

void CommandTable::SetEnabled(std::string_view name, bool enabled) {
  auto it = states_.find(name);
  if (it == states_.end()) it = states_.emplace(std::string(name), State{}).first;
  it->second.enabled = enabled;
  if (view_) view_->SetCommandEnabled(name, enabled);
}

void CommandTable::SetChecked(std::string_view name, bool checked) {
  auto it = states_.find(name);
  if (it == states_.end()) it = states_.emplace(std::string(name), State{}).first;
  it->second.checked = checked;
  if (view_) view_->SetCommandChecked(name, checked);
}

void CommandTable::SetCaption(std::string_view name, const std::string& caption) {
  auto it = states_.find(name);
  if (it == states_.end()) it = states_.emplace(std::string(name), State{}).first;
  it->second.caption = caption;
  if (view_) view_->SetCommandCaption(name, caption);
}

bool CommandTable::Enabled(std::string_view name) const {
  auto it = states_.find(name);
  // A name with no stored state counts as enabled, so Trigger runs a newly added command without
  // any setup.
  return it == states_.end() || it->second.enabled;
}

bool CommandTable::Checked(std::string_view name) const {
  auto it = states_.find(name);
  return it != states_.end() && it->second.checked;
}

std::string CommandTable::Caption(std::string_view name) const {
  auto it = states_.find(name);
  return it == states_.end() ? std::string() : it->second.caption;
}

}  // namespace nesk
