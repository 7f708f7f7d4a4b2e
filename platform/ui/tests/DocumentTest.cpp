/*
 * Tests the document, frame and application layer. Each test gets an application whose profile
 * sits in a fresh temporary folder, with its main frame and active document already made. The
 * tests cover saving and reopening, the report when an open fails, Save As, the question before
 * changes are discarded, the recent-file list and profile values. A CScriptedPrompt made inside a
 * test stands in for the user: the test queues its answers and paths, then reads back the messages
 * and file requests it recorded.
 */
#include "TestApp.h"

#include "platform/core/File.h"
#include "platform/ui/QtApp.h"
#include "platform/ui/RecentFileList.h"
#include "platform/ui/Resources.h"
#include "platform/ui/ScriptedPrompt.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ui_test;

namespace {


// Members are destroyed in reverse order of declaration, so the application goes before its
// temporary folder is removed.
class DocumentTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The Qt application must exist before any window is made.
    ASSERT_TRUE(AfxEnsureQtApplication());
    ASSERT_TRUE(dir.isValid());
    // The profile lives in the temporary folder, not in the user's settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath("config"));
    // InitApplication runs only after the settings path has been redirected, so whatever it reads
    // from the profile comes from the empty temporary folder.
    ASSERT_TRUE(app.InitApplication());
    ASSERT_TRUE(app.InitInstance());
    // InitInstance must have made the main window a CTestFrame with an active CTestDoc, and every
    // test works through these two pointers.
    frame = dynamic_cast<CTestFrame*>(app.m_pMainWnd);
    ASSERT_NE(frame, nullptr);
    doc = dynamic_cast<CTestDoc*>(frame->GetActiveDocument());
    ASSERT_NE(doc, nullptr);
  }
  void TearDown() override {
    // Closes the frame at the end of each test, and does nothing when there is no main window.
    if (app.m_pMainWnd != nullptr) app.m_pMainWnd->DestroyWindow();
  }

  // Converts through std::wstring, so every character of the path is kept.
  static CString FromQStringPath(const QString& s) { return CString(s.toStdWString()); }
  // Gives the full path of a file inside the test's temporary folder, in the CString form the
  // document methods take.
  CString Path(const char* name) const { return FromQStringPath(dir.filePath(name)); }

  QTemporaryDir dir;
  CTestApp app;
  CTestFrame* frame = nullptr;
  CTestDoc* doc = nullptr;
};

TEST_F(DocumentTest, SavedDocumentReopensWithItsContents) {
  // A negative value and non-ASCII text check that the sign and the characters survive the round
  // trip.
  doc->m_nValue = -123456;
  doc->m_strText = L"Korvel 文档";
  doc->SetModifiedFlag();
  const CString path = Path("round.dat");
  ASSERT_TRUE(doc->OnSaveDocument(path));
  // A successful save clears the modified flag.
  EXPECT_FALSE(doc->IsModified());

  // Resetting first proves that the values checked below come from the file and not from memory.
  doc->OnNewDocument();
  EXPECT_EQ(doc->m_nValue, 0);
  ASSERT_TRUE(doc->OnOpenDocument(path));
  EXPECT_EQ(doc->m_nValue, -123456);
  EXPECT_EQ(doc->m_strText, L"Korvel 文档");
  EXPECT_FALSE(doc->IsModified());

  // The bytes are the archive's: a 32-bit integer, then the length-prefixed text.
  QFile file(dir.filePath("round.dat"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  // The file must hold at least the four bytes of the integer.
  ASSERT_GE(bytes.size(), 4);
  int32_t stored = 0;
  std::memcpy(&stored, bytes.constData(), 4);
  EXPECT_EQ(stored, -123456);
}

TEST_F(DocumentTest, OpeningAFileTheDocumentCannotReadReportsAndLeavesItEmpty) {
  CScriptedPrompt prompt;
  struct Row {
    const char* label;
    const char* name;
    QByteArray content;  // null: no file
    const wchar_t* reason;
  };
  // There is one row for each way an open can fail: a file that is absent, and a file of two
  // bytes, fewer than the four its leading integer needs.
  const Row rows[] = {{"missing file", "missing.dat", QByteArray(), L"The file does not exist."},
                      {"truncated archive", "short.dat", QByteArray("\x07\x00", 2), L"The file ends early: it is truncated."}};
  for (const Row& row : rows) {
    // A null content means no file is written, so the path stays missing.
    if (!row.content.isNull()) {
      QFile file(dir.filePath(row.name));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << row.label;
      file.write(row.content);
    }
    // A non-zero value set before each open shows whether the failed open cleared it.
    doc->m_nValue = 5;
    prompt.m_messages.clear();
    EXPECT_FALSE(doc->OnOpenDocument(Path(row.name))) << row.label;
    // Each failed open reports exactly one message.
    ASSERT_EQ(prompt.m_messages.size(), 1u) << row.label;
    // The prompt, the file and the reason, one to a line.
    EXPECT_EQ(prompt.m_messages[0], AfxLoadString(AFX_IDP_FAILED_TO_OPEN_DOC) + L"\n" + CString(Path(row.name)) + L"\n" +
                                        row.reason)
        << row.label;
    // The reset to an empty document is checked only when a file was there to be read.
    if (!row.content.isNull()) {
      EXPECT_EQ(doc->m_nValue, 0) << row.label << ": nothing half-read stays";
    }
  }
}

TEST_F(DocumentTest, EmptyFileOpensAsAnEmptyDocument) {
  QFile file(dir.filePath("empty.dat"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  doc->m_nValue = 9;
  // A file of zero bytes is not a failure: it opens and gives the document's empty state.
  ASSERT_TRUE(doc->OnOpenDocument(Path("empty.dat")));
  EXPECT_EQ(doc->m_nValue, 0);
  EXPECT_FALSE(doc->IsModified());
}

TEST_F(DocumentTest, SaveAsAsksForThePathAndTakesIt) {
  CScriptedPrompt prompt;
  const CString path = Path("chosen.dat");
  // The Save As dialog returns this queued path.
  prompt.m_paths.push_back(path);
  doc->m_nValue = 77;
  doc->SetModifiedFlag();
  frame->SendMessage(WM_COMMAND, ID_FILE_SAVE_AS, 0);
  // Exactly one file dialog was shown, and bOpen false marks it as a save dialog.
  ASSERT_EQ(prompt.m_fileRequests.size(), 1u);
  EXPECT_FALSE(prompt.m_fileRequests[0].bOpen);
  EXPECT_EQ(doc->GetPathName(), path);
  EXPECT_EQ(doc->GetTitle(), L"chosen.dat");
  EXPECT_FALSE(doc->IsModified());
  EXPECT_TRUE(QFile::exists(dir.filePath("chosen.dat")));
  // Saving under a new name adds that name to the recent-file list.
  ASSERT_NE(app.GetRecentFileList(), nullptr);
  ASSERT_EQ(app.GetRecentFileList()->GetCount(), 1);
  EXPECT_EQ((*app.GetRecentFileList())[0], path);

  // A cancelled dialog saves nothing.
  doc->SetModifiedFlag();
  // The one queued path was used by the first Save As, so this dialog is cancelled.
  frame->SendMessage(WM_COMMAND, ID_FILE_SAVE_AS, 0);
  EXPECT_TRUE(doc->IsModified());
}

TEST_F(DocumentTest, SaveModifiedFollowsTheAnswer) {
  CScriptedPrompt prompt;
  struct Row {
    const char* label;
    int answer;
    BOOL result;
    bool saved;
  };
  // Cancel returns FALSE and keeps the changes. No returns TRUE without saving. Yes returns TRUE
  // after saving.
  const Row rows[] = {{"cancel", IDCANCEL, FALSE, false}, {"no", IDNO, TRUE, false}, {"yes", IDYES, TRUE, true}};
  for (const Row& row : rows) {
    doc->SetModifiedFlag();
    prompt.m_answers = {row.answer};
    // The path is queued again for each row, so a Yes that needs a file name gets one.
    prompt.m_paths = {Path("answer.dat")};
    EXPECT_EQ(doc->SaveModified(), row.result) << row.label;
    EXPECT_EQ(!doc->IsModified(), row.saved) << row.label;
  }
  doc->SetModifiedFlag(FALSE);
  prompt.m_messages.clear();
  EXPECT_TRUE(doc->SaveModified());
  EXPECT_TRUE(prompt.m_messages.empty()) << "an unmodified document asks nothing";
}

TEST_F(DocumentTest, RecentFileListKeepsFourNewestAcrossRuns) {
  // The list is kept newest first, and adding b again moves it to the front instead of listing it
  // twice. The four newest are therefore b, e, d, c, and a drops out.
  const char* names[] = {"a.dat", "b.dat", "c.dat", "d.dat", "e.dat", "b.dat"};
  for (const char* name : names) app.AddToRecentFileList(Path(name));
  // The second instance sees what the first one wrote, so the list is in the profile once the
  // first has exited.
  app.ExitInstance();

  // A later run reads the same profile.
  CTestApp secondRun;
  secondRun.InitApplication();
  // The second instance must use the same registry key to find the same profile file.
  secondRun.SetRegistryKey(L"Morlan Dalvex");
  // Loading with four entries reads the list back from the profile.
  secondRun.LoadStdProfileSettings(4);
  CRecentFileList* list = secondRun.GetRecentFileList();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetCount(), 4);
  const char* expected[] = {"b.dat", "e.dat", "d.dat", "c.dat"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ((*list)[i], Path(expected[i])) << i;
  // The list is kept in the profile's Recent File List section, with the newest entry under File1.
  EXPECT_EQ(secondRun.GetProfileString(L"Recent File List", L"File1"), Path("b.dat"));
  EXPECT_TRUE(QFile::exists(dir.filePath("config/Morlan Dalvex/KorvelTest.conf")))
      << "the profile is kept under the registry key";
}

TEST_F(DocumentTest, ProfileValuesPersist) {
  // An absent entry gives back the default that was passed in.
  EXPECT_EQ(app.GetProfileInt(L"Settings", L"Count", 17), 17u);
  EXPECT_EQ(app.GetProfileString(L"Settings", L"Name", L"none"), L"none");
  EXPECT_TRUE(app.WriteProfileInt(L"Settings", L"Count", -4));
  EXPECT_TRUE(app.WriteProfileString(L"Settings", L"Name", L"Dalvex"));
  CTestApp other;
  other.InitApplication();
  other.SetRegistryKey(L"Morlan Dalvex");
  // The value comes back unsigned, so the cast shows that -4 was stored intact.
  EXPECT_EQ(static_cast<int>(other.GetProfileInt(L"Settings", L"Count", 0)), -4);
  EXPECT_EQ(other.GetProfileString(L"Settings", L"Name"), L"Dalvex");
  // Writing a null string removes the entry. The first instance then sees its default again, which
  // shows both instances read the same profile.
  EXPECT_TRUE(other.WriteProfileString(L"Settings", L"Name", nullptr));
  EXPECT_EQ(app.GetProfileString(L"Settings", L"Name", L"gone"), L"gone");
}

}  // namespace
