/*
 * Keeps the module arrangement as a tree of splits and leaves: each leaf is one module kind, and
 * each split lays its weighted children across (H) or down (V). Add, Move and MoveToGroup edit a
 * copy, run Tidy to flatten same-axis nesting and drop empty splits, and commit only if the result
 * is Storable, so a refused edit leaves the layout unchanged. Serialize writes a "T:" tree text
 * with four-decimal weights and the maximised kind. Parse reads that form or a rows form into a
 * fresh layout before replacing the current one. Place, Dividers and Groups turn the tree into
 * rectangles for drawing, divider dragging and drop targets.
 */
#include "ui/module_layout.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <utility>

namespace spectrum_ui {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal number that must be the whole of `text`, finite and within 0..1000000. Reads the
// same under every locale and never throws.
bool ReadWeight(std::string_view text, float& out) {
  if (text.empty()) return false;
  double value = 0;
  const char* end = text.data() + text.size();
  // from_chars takes no leading '+' or whitespace and does parse "inf" and "nan", which the
  // finiteness check then refuses; ptr != end rejects trailing text such as "1x".
  auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
  if (ec != std::errc() || ptr != end) return false;
  if (!std::isfinite(value) || value < 0 || value > ModuleLayout::kMaxWeight) return false;
  out = value == 0 ? 0.0f : static_cast<float>(value);  // no "-0" can reach the writer
  return true;
}

void AppendInt(std::string& text, long long value) {
  char buffer[24];
  auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  // On failure ptr is replaced by buffer, so nothing is appended; 24 characters hold any 64-bit
  // value.
  text.append(buffer, ec == std::errc() ? ptr : buffer);
}

void AppendWeight(std::string& text, float value) {
  char buffer[64];
  // Fixed notation with four decimals, so 0.35 writes as "0.3500"; a value too long for the buffer
  // writes "0.0000".
  auto [ptr, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4);
  if (ec == std::errc()) {
    text.append(buffer, ptr);
  } else {
    text += "0.0000";
  }
}

// The weight as the reader gets it back from the writer's four decimals.
float WeightAsWritten(float weight) {
  std::string text;
  AppendWeight(text, weight);
  float asRead = 0;
  // A weight too small for four decimals reads back as 0: 0.00004 writes "0.0000".
  return ReadWeight(text, asRead) ? asRead : 0.0f;
}

// Weights are rescaled by their sum when that passes 1000. The sum is also taken of the weights
// as they read back from the text: weights just under the limit can round to texts over it, and
// the layout would then not read back to the text it was written as.
bool PassesWeightLimit(float sum, float sumAsWritten) {
  return sum > 1000.0f || sumAsWritten > 1000.0f;
}

// Weights of a split as the writer emits them: never negative or non-finite, and rescaled by
// their sum when that passes 1000 so that no weight can exceed what the reader accepts.
std::vector<float> WritableWeights(const LayoutNode& node) {
  std::vector<float> weights;
  float sum = 0, sumAsWritten = 0;
  for (const LayoutNode& child : node.children) {
    // Empty children are skipped here exactly as Write skips them, so weights[i] matches the i-th
    // written child.
    if (ModuleLayout::Count(child) == 0) continue;
    float w = child.weight;
    // The negated test also maps NaN to 0.
    if (!(w > 0)) w = 0;
    if (w > ModuleLayout::kMaxWeight) w = ModuleLayout::kMaxWeight;
    weights.push_back(w);
    sum += w;
    sumAsWritten += WeightAsWritten(w);
  }
  if (PassesWeightLimit(sum, sumAsWritten)) {
    // Dividing by the sum turns the weights into fractions of 1: 600 and 800 become about 0.43 and
    // 0.57.
    for (float& w : weights) w /= sum;
  }
  return weights;
}

void RescaleLargeWeights(std::vector<LayoutNode>& children) {
  float sum = 0, sumAsWritten = 0;
  for (const LayoutNode& child : children) {
    sum += child.weight;
    sumAsWritten += WeightAsWritten(child.weight);
  }
  // A non-finite sum, from an infinite or NaN weight, leaves the weights as they are.
  if (PassesWeightLimit(sum, sumAsWritten) && std::isfinite(sum)) {
    for (LayoutNode& child : children) child.weight /= sum;
  }
}

void ResetEmptyRoot(LayoutNode& root) {
  // An empty tree is reset to a default node, and the root's weight is set to 1 whatever it held.
  if (ModuleLayout::Count(root) == 0) root = LayoutNode{};
  root.weight = 1.0f;
}

// Checks what the reader will insist on: no kind appears twice, and no split has more than
// kMaxChildren children.
bool StorableNode(const LayoutNode& node, PerKind<bool>& used) {
  if (node.IsLeaf()) {
    if (used[*node.module]) return false;
    used[*node.module] = true;
    return true;
  }
  if (node.children.size() > static_cast<size_t>(ModuleLayout::kMaxChildren)) return false;
  for (const LayoutNode& child : node.children) {
    if (!StorableNode(child, used)) return false;
  }
  return true;
}

}  // namespace

// Each kind goes in through Add, so it lands where Add's placement rules put it.
ModuleLayout ModuleLayout::Default() {
  ModuleLayout layout;
  layout.Add(ModuleKind::Spectrum);
  layout.Add(ModuleKind::Goniometer);
  layout.Add(ModuleKind::Level);
  return layout;
}

std::string ModuleLayout::Serialize() const {
  std::string text = "T:";
  if (Count(root) > 0) Write(root, text);
  text += ";max=";
  AppendInt(text, KindNumberOr(maximised));
  return text;
}

void ModuleLayout::Write(const LayoutNode& node, std::string& text) {
  if (node.IsLeaf()) {
    AppendInt(text, KindNumber(*node.module));
    return;
  }
  // Computed once for the whole split, so any rescale sees every written child's weight.
  const std::vector<float> weights = WritableWeights(node);
  // V (axis true) stacks the children down; H lays them side by side.
  text += node.axis ? "V(" : "H(";
  size_t written = 0;
  for (const LayoutNode& child : node.children) {
    // An empty split would read back as an error; it holds nothing worth keeping.
    if (Count(child) == 0) continue;
    if (written > 0) text += ',';
    Write(child, text);
    text += '@';
    AppendWeight(text, weights[written]);
    ++written;
  }
  text += ')';
}

bool ModuleLayout::Read(std::string_view text, size_t& position, LayoutNode& out,
                        PerKind<bool>& used, int depth) {
  // The depth limit stops nested text from recursing without bound; running off the end fails.
  if (depth > kMaxDepth || position >= text.size()) return false;
  const char c = text[position];
  if (c != 'H' && c != 'V') {
    size_t end = position;
    while (end < text.size() && IsDigit(text[end])) ++end;
    const size_t digits = end - position;
    // One or two digits only, so a long digit run fails before the number is built; 10 to 99 then
    // fail in ModuleKindOf.
    if (digits < 1 || digits > 2) return false;
    int number = 0;
    for (size_t i = position; i < end; ++i) number = number * 10 + (text[i] - '0');
    const std::optional<ModuleKind> kind = ModuleKindOf(number);
    // used is shared across the whole recursion, so a kind seen twice anywhere rejects the text.
    if (!kind || used[*kind]) return false;
    used[*kind] = true;
    out = LayoutNode{kind, false, 1.0f, {}};
    position = end;
    return true;
  }

  // The split's own weight comes from the '@' after it in its parent; at the root, Parse resets it
  // to 1.
  LayoutNode split{std::nullopt, c == 'V', 1.0f, {}};
  ++position;
  if (position >= text.size() || text[position] != '(') return false;
  ++position;
  for (;;) {
    LayoutNode child;
    if (!Read(text, position, child, used, depth + 1)) return false;
    if (position >= text.size() || text[position] != '@') return false;
    ++position;
    size_t end = position;
    while (end < text.size() && (IsDigit(text[end]) || text[end] == '.')) ++end;
    if (!ReadWeight(text.substr(position, end - position), child.weight)) return false;
    position = end;
    // An over-full split fails instead of dropping children.
    if (split.children.size() >= static_cast<size_t>(kMaxChildren)) return false;
    split.children.push_back(std::move(child));
    // Each child must be followed by ',' for another or ')' to close; "H(0@1,4@1)" reads two
    // children of weight 1, while "H()" fails because ')' is no module number.
    if (position >= text.size()) return false;
    if (text[position] == ',') {
      ++position;
      continue;
    }
    if (text[position] == ')') {
      ++position;
      break;
    }
    return false;
  }
  out = std::move(split);
  return true;
}

// The rows form is up to three '|'-separated rows of "weight:id@weight,...", stacked vertically;
// "1:0@2,4@1|0.5:3@1" gives Spectrum and Goniometer side by side (2:1) over Level at half the
// height.
bool ModuleLayout::ParseRows(std::string_view text, ModuleLayout& out) {
  // Empty text is an empty layout, not an error.
  if (text.empty()) {
    out.root = LayoutNode{};
    return true;
  }
  LayoutNode stack{std::nullopt, true, 1.0f, {}};
  PerKind<bool> used;
  size_t rowStart = 0;
  for (;;) {
    const size_t bar = text.find('|', rowStart);
    const std::string_view row = text.substr(
        rowStart, bar == std::string_view::npos ? std::string_view::npos : bar - rowStart);
    // Checked before each row is added, so a fourth row fails.
    if (stack.children.size() >= 3) return false;
    const size_t colon = row.find(':');
    if (colon == std::string_view::npos) return false;
    LayoutNode line{std::nullopt, false, 1.0f, {}};
    if (!ReadWeight(row.substr(0, colon), line.weight)) return false;

    std::string_view cells = row.substr(colon + 1);
    size_t cellStart = 0;
    for (;;) {
      const size_t comma = cells.find(',', cellStart);
      const std::string_view cell = cells.substr(
          cellStart, comma == std::string_view::npos ? std::string_view::npos : comma - cellStart);
      const size_t at = cell.find('@');
      if (at == std::string_view::npos) return false;
      float id = 0;
      LayoutNode leaf{std::nullopt, false, 1.0f, {}};
      if (!ReadWeight(cell.substr(0, at), id) || !ReadWeight(cell.substr(at + 1), leaf.weight)) {
        return false;
      }
      // Ids go through ReadWeight, so "4.0" is accepted as 4 while "4.5", negatives and anything
      // from 10 up fail.
      if (id != std::floor(id) || id >= kModuleKinds) return false;
      leaf.module = ModuleKindOf(static_cast<int>(id));
      if (!leaf.module || used[*leaf.module]) return false;
      used[*leaf.module] = true;
      // At most four cells per row.
      if (line.children.size() >= 4) return false;
      line.children.push_back(std::move(leaf));
      if (comma == std::string_view::npos) break;
      cellStart = comma + 1;
    }
    stack.children.push_back(std::move(line));
    if (bar == std::string_view::npos) break;
    rowStart = bar + 1;
  }
  out.root = std::move(stack);
  return true;
}

bool ModuleLayout::Parse(std::string_view text, ModuleLayout& out) {
  // Everything is built in fresh and moved to out only on success, so out is untouched when
  // parsing fails.
  ModuleLayout fresh;
  long long maximised = -1;

  std::string_view head = text;
  const size_t semicolon = text.find(';');
  if (semicolon != std::string_view::npos) {
    head = text.substr(0, semicolon);
    std::string_view tail = text.substr(semicolon + 1);
    // After ';' only "max=" may follow.
    if (tail.substr(0, 4) != "max=") return false;
    tail.remove_prefix(4);
    if (!tail.empty() && tail.front() == '+') {
      tail.remove_prefix(1);
      // from_chars takes no '+', so one is stripped here; a lone "+" or "+-1" fails.
      if (tail.empty() || !IsDigit(tail.front())) return false;
    }
    const char* end = tail.data() + tail.size();
    auto [ptr, ec] = std::from_chars(tail.data(), end, maximised);
    // An empty tail after "max=" fails too, since from_chars consumes no digit.
    if (ec == std::errc::invalid_argument || ptr == tail.data() || ptr != end) return false;
    // A number beyond 64 bits is still a number: it names no module.
    if (ec == std::errc::result_out_of_range) maximised = -1;
  }

  // Text starting "T:" is the tree form; anything else, including an empty head, is tried as the
  // rows form.
  if (head.substr(0, 2) == "T:") {
    if (head.size() > 2) {
      size_t position = 2;
      PerKind<bool> used;
      // The tree must use up the whole head; trailing characters fail.
      if (!Read(head, position, fresh.root, used, 0) || position != head.size()) return false;
    }
  } else if (!ParseRows(head, fresh)) {
    return false;
  }

  fresh.root.weight = 1.0f;
  Tidy(fresh.root);
  ResetEmptyRoot(fresh.root);
  fresh.maximised = ModuleKindOf(maximised);
  // A number outside 0..9, including an overflowed one set to -1, gives none, and a maximised kind
  // absent from the tree is dropped.
  if (fresh.maximised && !fresh.Has(*fresh.maximised)) fresh.maximised = std::nullopt;
  out = std::move(fresh);
  return true;
}

// A first module becomes the root; kinds whose info says opensBelow go below everything; otherwise
// the module joins the right of the root's first row when the root is a vertical split, or else
// the right of the whole root.
bool ModuleLayout::Add(ModuleKind kind) {
  if (Has(kind)) return false;
  // Edits a copy, so a result that fails Storable leaves this layout as it was.
  ModuleLayout next = *this;
  LayoutNode leaf{kind, false, 1.0f, {}};
  const ModuleInfo& info = ModuleInfoOf(kind);
  if (Count(next.root) == 0) {
    next.root = std::move(leaf);
  } else if (info.opensBelow) {
    next.Attach(next.root, Below, std::move(leaf), info.weight, true);
  } else if (!next.root.IsLeaf() && next.root.axis && !next.root.children.empty()) {
    next.Attach(next.root.children.front(), RightOf, std::move(leaf), info.weight, true);
  } else {
    next.Attach(next.root, RightOf, std::move(leaf), info.weight, true);
  }
  Tidy(next.root);
  ResetEmptyRoot(next.root);
  if (!next.Storable()) return false;
  *this = std::move(next);
  return true;
}

bool ModuleLayout::Move(ModuleKind kind, ModuleKind target, DropSide side) {
  if (kind == target || side < LeftOf || side > Below) return false;
  const LayoutNode* leaf = Find(root, kind);
  if (!leaf || !Find(root, target) || Count(root) < 2) return false;
  ModuleLayout next = *this;
  // leaf points into this layout's untouched tree; its copy is what goes into next.
  LayoutNode moved = *leaf;
  moved.weight = 1.0f;
  next.Remove(kind);
  // Looked up again after Remove, whose Tidy may have reshaped next's tree; 0.4 gives the moved
  // module 40% of the target's own slot.
  LayoutNode* at = Find(next.root, target);
  if (!at) return false;
  next.Attach(*at, side, std::move(moved), 0.4f, false);
  Tidy(next.root);
  ResetEmptyRoot(next.root);
  // Every successful move clears the maximised module.
  next.maximised = std::nullopt;
  if (!next.Storable()) return false;
  *this = std::move(next);
  return true;
}

bool ModuleLayout::MoveToGroup(ModuleKind kind, const std::vector<int>& path, DropSide side) {
  if (side < LeftOf || side > Below) return false;
  const LayoutNode* leaf = Find(root, kind);
  if (!leaf || Count(root) < 2) return false;
  const LayoutNode* group = &root;
  for (int index : path) {
    if (group->IsLeaf() || index < 0 || static_cast<size_t>(index) >= group->children.size()) {
      return false;
    }
    group = &group->children[static_cast<size_t>(index)];
  }
  // Remove and Tidy in next can reshape the tree the path was found on, so the group is found
  // again by the set of modules it keeps.
  std::vector<ModuleKind> wanted;
  Collect(*group, wanted);
  std::erase(wanted, kind);
  // A group holding only the moving module has nothing to drop beside.
  if (wanted.empty()) return false;

  ModuleLayout next = *this;
  LayoutNode moved = *leaf;
  moved.weight = 1.0f;
  next.Remove(kind);
  LayoutNode* node = FindGroup(next.root, wanted);
  if (!node) return false;
  // These shares match DropAt's preview: 30% beside the root, 35% beside an inner group.
  const float share = node == &next.root ? 0.3f : 0.35f;
  next.Attach(*node, side, std::move(moved), share, false);
  Tidy(next.root);
  ResetEmptyRoot(next.root);
  next.maximised = std::nullopt;
  if (!next.Storable()) return false;
  *this = std::move(next);
  return true;
}

// Edits in place: a leaf root leaves an empty tree, otherwise RemoveFrom erases the leaf and Tidy
// collapses a split left with one child.
void ModuleLayout::Remove(ModuleKind kind) {
  if (!Find(root, kind)) return;
  if (root.IsLeaf()) {
    root = LayoutNode{};
  } else {
    RemoveFrom(root, kind);
  }
  Tidy(root);
  ResetEmptyRoot(root);
  if (maximised == kind) maximised = std::nullopt;
}

// Erases the first matching leaf found depth-first and stops; the parent may be left with one
// child or none, for Tidy to clean up.
bool ModuleLayout::RemoveFrom(LayoutNode& node, ModuleKind kind) {
  for (size_t i = 0; i < node.children.size(); ++i) {
    LayoutNode& child = node.children[i];
    if (child.IsLeaf() && child.module == kind) {
      node.children.erase(node.children.begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
    if (RemoveFrom(child, kind)) return true;
  }
  return false;
}

void ModuleLayout::Attach(LayoutNode& target, DropSide side, LayoutNode node, float weight,
                          bool shareOfGroup) {
  // Three cases follow: a target split on the same axis gains the node at its start or end; a
  // parent splitting on that axis gains it beside the target; otherwise the target becomes a new
  // two-child split.
  const bool axis = side == Above || side == Below;
  const bool after = side == RightOf || side == Below;
  // A share of 1 or more would divide by zero below; no caller means that.
  const float w = std::clamp(std::isfinite(weight) ? weight : 0.0f, 0.0f, 0.95f);
  auto groupWeight = [w](const std::vector<LayoutNode>& siblings) {
    float sum = 0;
    for (const LayoutNode& sibling : siblings) sum += sibling.weight;
    // The weight that makes the new node a fraction w of the group once inserted: siblings summing
    // to 2 with w 0.3 give 2·0.3/0.7 ≈ 0.857, which is 30% of 2.857; the floor is 0.05, and an
    // all-zero group gives 1.
    return sum > 0 ? std::max(sum * w / (1 - w), 0.05f) : 1.0f;
  };

  if (!target.IsLeaf() && target.axis == axis && !target.children.empty()) {
    node.weight = groupWeight(target.children);
    if (after) {
      target.children.push_back(std::move(node));
    } else {
      target.children.insert(target.children.begin(), std::move(node));
    }
    return;
  }

  size_t index = 0;
  // ParentOf matches by address in this layout's root, so target must lie in this same tree; a
  // root target has no parent and falls to the last case.
  LayoutNode* parent = ParentOf(root, &target, index);
  if (parent && parent->axis == axis) {
    if (shareOfGroup) {
      node.weight = groupWeight(parent->children);
    } else {
      // Splits the target's own weight, leaving its siblings' sizes unchanged: with w 0.4 and
      // target weight 1 the new node gets 0.4 and the target 0.6.
      node.weight = w * target.weight;
      target.weight = (1 - w) * target.weight;
    }
    const auto at = parent->children.begin() + static_cast<std::ptrdiff_t>(index + (after ? 1 : 0));
    parent->children.insert(at, std::move(node));
    return;
  }

  // The new split takes over the target's place and weight; inside it the former content gets 1 -
  // w and the new node gets w.
  LayoutNode former = std::move(target);
  LayoutNode split{std::nullopt, axis, former.weight, {}};
  former.weight = 1 - w;
  node.weight = w;
  if (after) {
    split.children.push_back(std::move(former));
    split.children.push_back(std::move(node));
  } else {
    split.children.push_back(std::move(node));
    split.children.push_back(std::move(former));
  }
  target = std::move(split);
}

void ModuleLayout::Tidy(LayoutNode& node) {
  // Children are tidied first, so they are already flat when this node merges them.
  if (node.IsLeaf()) return;
  for (LayoutNode& child : node.children) Tidy(child);

  std::vector<LayoutNode> kept;
  kept.reserve(node.children.size());
  for (LayoutNode& child : node.children) {
    if (child.IsLeaf()) {
      kept.push_back(std::move(child));
    } else if (child.children.empty()) {
      continue;
    } else if (child.axis == node.axis) {
      float sum = 0;
      for (const LayoutNode& g : child.children) sum += g.weight;
      // The floor keeps an all-zero group from dividing by zero.
      const float divisor = std::max(sum, 0.0001f);
      for (LayoutNode& g : child.children) {
        g.weight = child.weight * g.weight / divisor;
        kept.push_back(std::move(g));
      }
    } else {
      kept.push_back(std::move(child));
    }
  }
  // Repeated moves grow a group's weights; keep them where the text form can hold them.
  RescaleLargeWeights(kept);
  node.children = std::move(kept);

  // A split left with one child becomes that child but keeps its own weight, so its share among
  // siblings is unchanged; the parent, tidied afterwards, then merges it if the axes match.
  if (node.children.size() == 1) {
    LayoutNode only = std::move(node.children.front());
    node.module = only.module;
    node.axis = only.axis;
    node.children = std::move(only.children);
  }
}

// Depth-first search for the leaf of kind; null when absent.
const LayoutNode* ModuleLayout::Find(const LayoutNode& node, ModuleKind kind) {
  if (node.IsLeaf()) return node.module == kind ? &node : nullptr;
  for (const LayoutNode& child : node.children) {
    if (const LayoutNode* found = Find(child, kind)) return found;
  }
  return nullptr;
}

LayoutNode* ModuleLayout::Find(LayoutNode& node, ModuleKind kind) {
  // node is non-const, so casting the const search's result back is allowed.
  return const_cast<LayoutNode*>(Find(static_cast<const LayoutNode&>(node), kind));
}

// Matches by address, not by module; index is set only when the parent is found.
LayoutNode* ModuleLayout::ParentOf(LayoutNode& root, const LayoutNode* target, size_t& index) {
  for (size_t i = 0; i < root.children.size(); ++i) {
    if (&root.children[i] == target) {
      index = i;
      return &root;
    }
    if (LayoutNode* parent = ParentOf(root.children[i], target, index)) return parent;
  }
  return nullptr;
}

// A split with no children counts 0, which is how an empty tree is recognised.
int ModuleLayout::Count(const LayoutNode& node) {
  if (node.IsLeaf()) return 1;
  int count = 0;
  for (const LayoutNode& child : node.children) count += Count(child);
  return count;
}

// Leaves and childless splits have depth 0; each split level adds 1.
int ModuleLayout::Depth(const LayoutNode& node) {
  int deepest = 0;
  for (const LayoutNode& child : node.children) deepest = std::max(deepest, 1 + Depth(child));
  return deepest;
}

// The same limits Read enforces, so a stored layout always reads back.
bool ModuleLayout::Storable() const {
  PerKind<bool> used;
  return Depth(root) <= kMaxDepth && StorableNode(root, used);
}

// A maximised kind that has left the tree is ignored.
bool ModuleLayout::ShowsMaximised() const { return maximised && Has(*maximised); }

std::vector<float> ModuleLayout::Weights(const LayoutNode& node) {
  std::vector<float> weights;
  weights.reserve(node.children.size());
  for (const LayoutNode& child : node.children) weights.push_back(child.weight);
  return weights;
}

// The gaps between n children are taken off first and the rest is shared by weight, each weight
// floored at 0.01: extent 1000, gap g and weights 1 and 3 give (1000 - g)/4 and 3(1000 - g)/4.
std::vector<float> ModuleLayout::Sizes(float extent, const std::vector<float>& weights) {
  std::vector<float> sizes;
  if (weights.empty()) return sizes;
  const size_t n = weights.size();
  std::vector<float> counted(n);
  float total = 0;
  for (size_t i = 0; i < n; ++i) {
    counted[i] = weights[i] >= 0.01f ? weights[i] : 0.01f;  // also catches NaN
    total += counted[i];
  }
  // Never negative, so a tiny extent gives zero sizes.
  const float space = std::max(extent - kModuleGap * static_cast<float>(n - 1), 0.0f);
  sizes.reserve(n);
  for (size_t i = 0; i < n; ++i) sizes.push_back(counted[i] * space / total);
  return sizes;
}

// Consecutive rectangles along the split's axis, with one gap after each.
std::vector<Rect> ModuleLayout::ChildRects(const LayoutNode& node, const Rect& rect) {
  const std::vector<float> sizes = Sizes(node.axis ? rect.h : rect.w, Weights(node));
  std::vector<Rect> rects;
  rects.reserve(sizes.size());
  float before = 0;
  for (float size : sizes) {
    if (node.axis) {
      rects.push_back({rect.x, rect.y + before, rect.w, size});
    } else {
      rects.push_back({rect.x + before, rect.y, size, rect.h});
    }
    before += size + kModuleGap;
  }
  return rects;
}

std::vector<PlacedModule> ModuleLayout::Place(const Rect& area) const {
  std::vector<PlacedModule> placed;
  // A maximised module fills the whole area alone.
  if (ShowsMaximised()) {
    placed.push_back({*maximised, area});
  } else if (Count(root) > 0) {
    PlaceNode(root, area, placed);
  }
  return placed;
}

void ModuleLayout::PlaceNode(const LayoutNode& node, const Rect& rect,
                             std::vector<PlacedModule>& out) {
  if (node.IsLeaf()) {
    out.push_back({*node.module, Snapped(rect)});
    return;
  }
  const std::vector<Rect> rects = ChildRects(node, rect);
  for (size_t i = 0; i < rects.size(); ++i) PlaceNode(node.children[i], rects[i], out);
}

// One divider per gap between siblings, carrying the split's path and the gap index that
// DragDivider walks back along.
std::vector<ModuleDivider> ModuleLayout::Dividers(const Rect& area) const {
  std::vector<ModuleDivider> dividers;
  if (ShowsMaximised() || Count(root) == 0) return dividers;
  std::vector<int> path;
  DividersOf(root, area, path, dividers);
  return dividers;
}

void ModuleLayout::DividersOf(const LayoutNode& node, const Rect& rect, std::vector<int>& path,
                              std::vector<ModuleDivider>& out) {
  if (node.IsLeaf()) return;
  const std::vector<Rect> rects = ChildRects(node, rect);
  for (size_t i = 0; i < rects.size(); ++i) {
    const Rect& c = rects[i];
    if (i + 1 < rects.size()) {
      const Rect strip = node.axis ? Rect{c.x, c.bottom(), c.w, kModuleGap}
                                   : Rect{c.right(), c.y, kModuleGap, c.h};
      // i is the gap after child i; the path copy names the split from the root.
      out.push_back({strip, {path.begin(), path.end()}, static_cast<int32_t>(i), node.axis});
    }
    path.push_back(static_cast<int>(i));
    DividersOf(node.children[i], c, path, out);
    path.pop_back();
  }
}

// Every split with its rectangle and modules; the stable sort by path length puts outer groups
// first, and DropAt tries them in that order.
std::vector<LayoutGroup> ModuleLayout::Groups(const Rect& area) const {
  std::vector<LayoutGroup> groups;
  // A maximised view, a single module or a leaf root offers no groups.
  if (ShowsMaximised() || Count(root) < 2 || root.IsLeaf()) return groups;
  std::vector<int> path;
  GroupsOf(root, area, path, groups);
  std::stable_sort(groups.begin(), groups.end(), [](const LayoutGroup& a, const LayoutGroup& b) {
    return a.path.size() < b.path.size();
  });
  return groups;
}

void ModuleLayout::GroupsOf(const LayoutNode& node, const Rect& rect, std::vector<int>& path,
                            std::vector<LayoutGroup>& out) {
  if (node.IsLeaf()) return;
  LayoutGroup group;
  group.path.assign(path.begin(), path.end());
  group.rect = rect;
  Collect(node, group.modules);
  group.axis = node.axis;
  out.push_back(std::move(group));
  const std::vector<Rect> rects = ChildRects(node, rect);
  for (size_t i = 0; i < rects.size(); ++i) {
    path.push_back(static_cast<int>(i));
    GroupsOf(node.children[i], rects[i], path, out);
    path.pop_back();
  }
}

void ModuleLayout::Collect(const LayoutNode& node, std::vector<ModuleKind>& out) {
  if (node.IsLeaf()) {
    out.push_back(*node.module);
    return;
  }
  for (const LayoutNode& child : node.children) Collect(child, out);
}

// Finds the node whose modules are exactly the given set, order ignored; depth-first from node, so
// the outermost match wins. modules is a copy, so sorting it leaves the caller's list alone.
LayoutNode* ModuleLayout::FindGroup(LayoutNode& node, std::vector<ModuleKind> modules) {
  std::sort(modules.begin(), modules.end());
  std::vector<ModuleKind> inside;
  Collect(node, inside);
  std::sort(inside.begin(), inside.end());
  if (inside == modules) return &node;
  for (LayoutNode& child : node.children) {
    if (LayoutNode* found = FindGroup(child, modules)) return found;
  }
  return nullptr;
}

// Along its axis a split needs the sum of its children's minimums plus the gaps; across it, the
// largest child's minimum.
float ModuleLayout::MinSize(const LayoutNode& node, bool axis) {
  if (node.IsLeaf()) {
    const ModuleInfo& info = ModuleInfoOf(*node.module);
    return axis ? info.minHeight : info.minWidth;
  }
  if (node.children.empty()) return 0;
  float result = 0;
  if (node.axis == axis) {
    for (const LayoutNode& child : node.children) result += MinSize(child, axis);
    result += kModuleGap * static_cast<float>(node.children.size() - 1);
  } else {
    for (const LayoutNode& child : node.children) result = std::max(result, MinSize(child, axis));
  }
  return result;
}

void ModuleLayout::DragDivider(const ModuleDivider& divider, float delta, const Rect& area) {
  if (!std::isfinite(delta)) return;
  // Walks the divider's path recomputing each rectangle, so sizes are measured in the rectangle
  // the divider was drawn in; a path that no longer fits does nothing.
  LayoutNode* node = &root;
  Rect rect = area;
  for (int32_t index : divider.path) {
    if (node->IsLeaf() || index < 0 || static_cast<size_t>(index) >= node->children.size()) return;
    rect = ChildRects(*node, rect)[static_cast<size_t>(index)];
    node = &node->children[static_cast<size_t>(index)];
  }
  if (node->IsLeaf() || node->axis != divider.axis) return;
  const int32_t gap = divider.gap;
  if (gap < 0 || static_cast<size_t>(gap) + 1 >= node->children.size()) return;

  const bool axis = node->axis;
  std::vector<float> sizes = Sizes(axis ? rect.h : rect.w, Weights(*node));
  const size_t i = static_cast<size_t>(gap);
  const float a = sizes[i];
  const float b = sizes[i + 1];
  const float ma = MinSize(node->children[i], axis);
  const float mb = MinSize(node->children[i + 1], axis);
  // Neither side may shrink below its minimum, and one already under it cannot shrink further:
  // sizes 300 and 200 with minimums 100 and 150 let delta range from -200 to 50.
  const float lower = -(a - std::min(ma, a));
  const float upper = b - std::min(mb, b);
  const float moved = std::clamp(delta, lower, upper);
  sizes[i] = a + moved;
  sizes[i + 1] = b - moved;

  float sum = 0;
  for (float size : sizes) sum += size;
  if (!(sum > 0)) return;
  for (size_t k = 0; k < sizes.size(); ++k) {
    // Every child's weight is rewritten as its fraction of the total, floored at 0.01, so the
    // split's weights sum to about 1 after a drag.
    node->children[k].weight = std::max(sizes[k] / sum, 0.01f);
  }
}

// The first placed module containing the point wins where rectangles overlap.
std::optional<ModuleKind> ModuleAt(const std::vector<PlacedModule>& modules, float x, float y) {
  for (const PlacedModule& placed : modules) {
    if (placed.rect.Contains(x, y)) return placed.module;
  }
  return std::nullopt;
}

}  // namespace spectrum_ui
