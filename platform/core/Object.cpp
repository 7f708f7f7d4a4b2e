/*
 * Keeps a process-wide registry of runtime class descriptors by name, guarded by one mutex.
 * Registration objects add their class when constructed and remove it when destroyed. Name
 * lookups, and object creation through a class's factory pointer, go through this registry, and so
 * does loading a class record from an archive. Every CObject destructor reports to CArchive, so a
 * loading archive drops any object deleted mid-load.
 */
#include "platform/core/Object.h"

#include "platform/core/Archive.h"
#include "platform/core/WinString.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Name -> registered classes; the last registration of a name wins, and an unloaded
// module's class gives way to an earlier one of the same name.
struct ClassRegistry {
  std::mutex mutex;
  // Each name keeps its live registrations in order; back() is the latest, so removing it exposes
  // the earlier one.
  std::map<std::string, std::vector<CRuntimeClass*>, std::less<>> byName;
};

ClassRegistry& Registry() {
  // Never destroyed: registration objects of other modules may outlive this one's statics.
  static ClassRegistry* registry = new ClassRegistry;
  return *registry;
}

}  // namespace

CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), kSchemaNotSerializable,
                                       nullptr, nullptr};

CObject::~CObject() { CArchive::NoteObjectDeleted(this); }

CRuntimeClass* CObject::GetRuntimeClass() const { return RUNTIME_CLASS(CObject); }

BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const { return GetRuntimeClass()->IsDerivedFrom(pClass); }

BOOL CObject::IsSerializable() const { return GetRuntimeClass()->IsSerializable(); }

void CObject::Serialize(CArchive&) {}

void CObject::AssertValid() const {}

void CObject::Dump(CDumpContext&) const {}

CObject* CRuntimeClass::CreateObject() const { return m_pfnCreateObject != nullptr ? m_pfnCreateObject() : nullptr; }

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const {
  // Checks the class itself first, so a class counts as derived from itself.
  for (const CRuntimeClass* c = this; c != nullptr; c = c->m_pBaseClass) {
    if (c == pBaseClass) return TRUE;
  }
  return FALSE;
}

CRuntimeClass* CRuntimeClass::FromName(LPCSTR lpszClassName) {
  if (lpszClassName == nullptr) return nullptr;
  ClassRegistry& r = Registry();
  std::lock_guard lock(r.mutex);
  auto it = r.byName.find(std::string_view(lpszClassName));
  // An empty list is treated as absent.
  return it == r.byName.end() || it->second.empty() ? nullptr : it->second.back();
}

CRuntimeClass* CRuntimeClass::FromName(LPCWSTR lpszClassName) {
  if (lpszClassName == nullptr) return nullptr;
  // Converts the wide name to UTF-8, so both overloads search the one registry keyed by 8-bit
  // names.
  return FromName(CString(lpszClassName).ToUtf8().c_str());
}

CObject* CRuntimeClass::CreateObject(LPCSTR lpszClassName) {
  CRuntimeClass* c = FromName(lpszClassName);
  return c != nullptr ? c->CreateObject() : nullptr;
}

CObject* CRuntimeClass::CreateObject(LPCWSTR lpszClassName) {
  CRuntimeClass* c = FromName(lpszClassName);
  return c != nullptr ? c->CreateObject() : nullptr;
}

CRuntimeClassRegistration::CRuntimeClassRegistration(CRuntimeClass* pClass) : m_pClass(pClass) {
  ClassRegistry& r = Registry();
  std::lock_guard lock(r.mutex);
  // operator[] creates the list on a name's first registration; a repeated name is appended after
  // the earlier ones.
  r.byName[pClass->m_lpszClassName].push_back(pClass);
}

CRuntimeClassRegistration::~CRuntimeClassRegistration() {
  ClassRegistry& r = Registry();
  std::lock_guard lock(r.mutex);
  auto it = r.byName.find(std::string_view(m_pClass->m_lpszClassName));
  if (it == r.byName.end()) return;
  auto& v = it->second;
  // Removes every occurrence of this descriptor and drops the name once no registration is left.
  v.erase(std::remove(v.begin(), v.end(), m_pClass), v.end());
  if (v.empty()) r.byName.erase(it);
}

void CRuntimeClass::Store(CArchive& ar) const {
  const auto nLen = static_cast<WORD>(std::strlen(m_lpszClassName));
  // Only the low 16 bits of the schema are written, matching the WORD that Load reads.
  ar << static_cast<WORD>(m_wSchema & 0xFFFFu) << nLen;
  ar.Write(m_lpszClassName, nLen);
}

CRuntimeClass* CRuntimeClass::Load(CArchive& ar, UINT* pwSchemaNum) {
  WORD wSchema = 0;
  WORD nLen = 0;
  ar >> wSchema >> nLen;
  // A zero or too long length (300 > 255, say) returns null before any name bytes are read.
  if (nLen == 0 || nLen > CArchive::nMaxClassNameLength) return nullptr;
  char name[CArchive::nMaxClassNameLength + 1];
  if (ar.Read(name, nLen) != nLen) AfxThrowArchiveException(CArchiveException::endOfFile);
  name[nLen] = '\0';
  if (pwSchemaNum != nullptr) *pwSchemaNum = wSchema;
  // An unregistered name gives null, though the schema has already been reported.
  return FromName(name);
}
