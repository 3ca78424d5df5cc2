// The byte form of a snapshot's entries: two sections (folders, then files), each a count and
// then, for each node that differs from the base, a varint of (node - previous node) * 2 + gone
// and, unless gone, the three values' differences from the base's (zero where the base lacks the
// node), zigzag varints.
#include "core/history_codec.hpp"

namespace cindral::core {
namespace {

// Writes 7 bits per byte, lowest first, and sets the high bit on every byte but the last; for
// example, 300 becomes 0xAC 0x02.
void codec_put_varint(std::string& out, std::uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<char>((value & 0x7F) | 0x80));
    value >>= 7U;
  }
  out.push_back(static_cast<char>(value));
}

// Zigzag encoding sends 0, -1, 1, -2 to 0, 1, 2, 3, so small changes of either sign take one byte.
// For example, -3 becomes 5.
void codec_put_signed(std::string& out, std::int64_t value) {
  const auto bits = static_cast<std::uint64_t>(value);
  codec_put_varint(out, (bits << 1U) ^ (value < 0 ? ~std::uint64_t{0} : 0));
}

class CodecReader {
public:
  explicit CodecReader(std::string_view bytes) : bytes_(bytes) {}

  // Reads at most ten bytes (shifts 0 to 63). It returns false when the bytes run out, or when the
  // tenth byte still has its high bit set.
  bool varint(std::uint64_t& value) {
    value = 0;
    for (unsigned shift = 0; shift < 64; shift += 7) {
      if (at_ == bytes_.size()) {
        return false;
      }
      const auto byte = static_cast<unsigned char>(bytes_[at_++]);
      value |= static_cast<std::uint64_t>(byte & 0x7FU) << shift;
      if ((byte & 0x80U) == 0) {
        return true;
      }
    }
    return false;
  }

  bool signed_varint(std::int64_t& value) {
    std::uint64_t bits = 0;
    if (!varint(bits)) {
      return false;
    }
    // The mask ~(bits & 1) + 1 is 0 for an even value and all ones for an odd value, so 5 gives 2
    // ^ ~0 = -3 and 4 gives 2.
    value = static_cast<std::int64_t>((bits >> 1U) ^ (~(bits & 1U) + 1));
    return true;
  }

  bool done() const { return at_ == bytes_.size(); }

private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

// Walks both node-sorted lists together. The body is built apart from `out` because its entry
// count must be written before it. For example, with base {1, 3} and full {3, 4}, where node 3 is
// equal, the output is count 2, then head 3 (node 1 gone), then head 6 (node 4, step 3) followed
// by node 4's three values. Node 3 writes nothing.
void encode_section(std::string& out, const std::vector<NodeValues>& base,
                    const std::vector<NodeValues>& full) {
  std::string body;
  std::uint64_t count = 0;
  std::int64_t previous = 0;
  const auto put = [&](std::int64_t node, bool gone) {
    codec_put_varint(body, (static_cast<std::uint64_t>(node - previous) << 1U) | (gone ? 1U : 0U));
    previous = node;
    ++count;
  };
  auto b = base.begin();
  auto f = full.begin();
  while (b != base.end() || f != full.end()) {
    // A base node below the current full node, or any base node left after `full` runs out, is
    // absent from `full` and is written as gone.
    if (f == full.end() || (b != base.end() && b->node < f->node)) {
      put(b->node, true);
      ++b;
      continue;
    }
    const bool in_base = b != base.end() && b->node == f->node;
    const NodeValues was = in_base ? *b : NodeValues{f->node, 0, 0, 0};
    if (!in_base || was != *f) {
      put(f->node, false);
      codec_put_signed(body, f->a - was.a);
      codec_put_signed(body, f->b - was.b);
      codec_put_signed(body, f->c - was.c);
    }
    b += in_base ? 1 : 0;
    ++f;
  }
  codec_put_varint(out, count);
  out += body;
}

// Rebuilds `full` by copying every base node the bytes do not name. A zero step after the first
// entry is rejected, and so is a gone mark on a node the base lacks.
bool apply_section(CodecReader& in, const std::vector<NodeValues>& base,
                   std::vector<NodeValues>& out) {
  std::uint64_t count = 0;
  if (!in.varint(count)) {
    return false;
  }
  out.reserve(base.size());
  auto b = base.begin();
  std::int64_t node = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint64_t head = 0;
    if (!in.varint(head) || (i > 0 && (head >> 1U) == 0)) {
      return false; // nodes strictly increase
    }
    node += static_cast<std::int64_t>(head >> 1U);
    // Base nodes that lie below the named node are unchanged and pass through in order.
    while (b != base.end() && b->node < node) {
      out.push_back(*b++);
    }
    const bool in_base = b != base.end() && b->node == node;
    if ((head & 1U) != 0) {
      if (!in_base) {
        return false; // gone from a base that never had it
      }
      ++b;
      continue;
    }
    NodeValues value = in_base ? *b : NodeValues{node, 0, 0, 0};
    std::int64_t da = 0;
    std::int64_t db = 0;
    std::int64_t dc = 0;
    if (!in.signed_varint(da) || !in.signed_varint(db) || !in.signed_varint(dc)) {
      return false;
    }
    value.a += da;
    value.b += db;
    value.c += dc;
    out.push_back(value);
    b += in_base ? 1 : 0;
  }
  // Base nodes after the last named node are unchanged.
  out.insert(out.end(), b, base.end());
  return true;
}

// Collects every node the bytes name, gone ones included. For a node that is not gone, it reads
// and discards the three values that follow.
bool section_nodes(CodecReader& in, std::vector<std::int64_t>& nodes) {
  std::uint64_t count = 0;
  if (!in.varint(count)) {
    return false;
  }
  std::int64_t node = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint64_t head = 0;
    if (!in.varint(head)) {
      return false;
    }
    node += static_cast<std::int64_t>(head >> 1U);
    nodes.push_back(node);
    std::int64_t skip = 0;
    if ((head & 1U) == 0 &&
        (!in.signed_varint(skip) || !in.signed_varint(skip) || !in.signed_varint(skip))) {
      return false;
    }
  }
  return true;
}

} // namespace

// Folders come before files, and apply_entries and nodes_of_entries read the sections in that same
// order.
std::string encode_entries(const SnapshotEntries& base, const SnapshotEntries& full) {
  std::string out;
  encode_section(out, base.folders, full.folders);
  encode_section(out, base.files, full.files);
  return out;
}

// `base` must be the same entries the blob was encoded against. done() rejects bytes left over
// after both sections.
Result<SnapshotEntries> apply_entries(const SnapshotEntries& base, std::string_view blob) {
  CodecReader in(blob);
  SnapshotEntries out;
  if (!apply_section(in, base.folders, out.folders) || !apply_section(in, base.files, out.files) ||
      !in.done()) {
    return fail("a snapshot's sizes are damaged");
  }
  return out;
}

Result<std::vector<std::int64_t>> nodes_of_entries(std::string_view blob) {
  CodecReader in(blob);
  std::vector<std::int64_t> nodes;
  if (!section_nodes(in, nodes) || !section_nodes(in, nodes) || !in.done()) {
    return fail("a snapshot's sizes are damaged");
  }
  return nodes;
}

} // namespace cindral::core
