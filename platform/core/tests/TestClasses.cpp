/*
 * Defines how the test classes are written to and read from an archive, and helpers that run an
 * archive over memory and build expected byte streams. Points and versioned records write their
 * fields in a fixed order. Nodes write a tag and then their child list, and a flat node, once
 * loaded, lifts its child nodes' children into its own list. StoreBytes captures what a callback
 * writes, and LoadBytes replays bytes through a loading archive. The Append helpers build golden
 * data: words low byte first, doubles in host byte order, and new-class headers.
 */
#include "platform/core/tests/TestClasses.h"

#include <cstring>

int CTestCounted::s_live = 0;

IMPLEMENT_SERIAL(CTestPoint, CObject, 1)
IMPLEMENT_SERIAL(CTestVersioned, CObject, VERSIONABLE_SCHEMA | 3)
IMPLEMENT_SERIAL(CTestNode, CObject, 1)
IMPLEMENT_SERIAL(CTestFlatNode, CTestNode, 1)

void CTestPoint::Serialize(CArchive& ar) {
  if (ar.IsStoring())
    ar << m_x << m_y;
  else
    ar >> m_x >> m_y;
}

void CTestVersioned::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << m_x << m_y;
    return;
  }
  // Kept so tests can check the stored schema; a schema 1 record reads only m_x, so a fresh object
  // keeps m_y at 0.
  m_loadedSchema = ar.GetObjectSchema();
  ar >> m_x;
  if (m_loadedSchema >= 2) ar >> m_y;
}

CTestNode::~CTestNode() {
  while (!m_children.IsEmpty()) delete m_children.RemoveHead();
}

void CTestNode::Serialize(CArchive& ar) {
  if (ar.IsStoring())
    ar << m_tag;
  else
    ar >> m_tag;
  // The list follows the tag in both directions, so storing and loading agree on the order.
  m_children.Serialize(ar);
}

void CTestFlatNode::Serialize(CArchive& ar) {
  CTestNode::Serialize(ar);
  // Storing writes a plain node; only loading flattens.
  if (ar.IsStoring()) return;
  CObList flat;
  // Example: children [A holding c1 and c2, a point P] become [c1, c2, P]; a child that is not a
  // node keeps its place.
  while (!m_children.IsEmpty()) {
    CObject* child = m_children.RemoveHead();
    auto* node = dynamic_cast<CTestNode*>(child);
    if (node == nullptr) {
      flat.AddTail(child);
      continue;
    }
    while (!node->m_children.IsEmpty()) flat.AddTail(node->m_children.RemoveHead());
    // A's list is empty by now, so its destructor deletes none of the moved children.
    delete node;
  }
  // m_children is empty here, so it takes flat's order; flat holds only pointers.
  m_children.AddTail(&flat);
}

Bytes StoreBytes(const std::function<void(CArchive&)>& fn) {
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    fn(ar);
    // Close flushes the archive's buffer into the file before its data is copied out below.
    ar.Close();
  }
  const auto* p = file.GetData();
  return Bytes(p, p + file.GetLength());
}

void LoadBytes(const Bytes& bytes, const std::function<void(CArchive&)>& fn) {
  // The memory file takes a writable buffer, so it works on a copy and the caller's bytes stay as
  // they were.
  Bytes copy = bytes;
  CMemFile file(copy.data(), static_cast<UINT>(copy.size()));
  CArchive ar(&file, CArchive::load);
  fn(ar);
}

void Append(Bytes& b, std::initializer_list<int> values) {
  // Only the low 8 bits are kept: 0x1FF and -1 both become 0xFF.
  for (int v : values) b.push_back(static_cast<std::uint8_t>(v));
}

// Low byte first: 0x1234 gives 34 12.
void AppendWord(Bytes& b, unsigned v) { Append(b, {static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF)}); }

void AppendDword(Bytes& b, unsigned v) {
  // Low word first: 0x12345678 gives 78 56 34 12.
  AppendWord(b, v & 0xFFFF);
  AppendWord(b, v >> 16);
}

void AppendDouble(Bytes& b, double v) {
  std::uint8_t raw[8];
  std::memcpy(raw, &v, 8);
  b.insert(b.end(), raw, raw + 8);
}

void AppendText(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

void AppendNewClass(Bytes& b, unsigned schema, const std::string& name) {
  AppendWord(b, 0xFFFF);
  AppendWord(b, schema);
  AppendWord(b, static_cast<unsigned>(name.size()));
  AppendText(b, name);
}
