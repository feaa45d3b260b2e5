// The certificate screens: the root list and its details against openssl's
// reading of the root files, the security settings window's flag word, the
// current-certificate screens fed by an https page of a TLS server on
// loopback, and the pictures of every screen. Pictures are kept under
// tests/data/certscreens/ and written anew, after a reviewed change of the
// look, by running with CORVANE_UPDATE_CERT_PICTURES=1.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "crypto/clCertificate.h"
#include "crypto/clComponent.h"
#include "framework/fwObject.h"
#include "framework/ids/clClassIds.h"
#include "framework/ids/clResultCodes.h"
#include "library/components/lbComponentTable.h"
#include "framework/ids/fwEventIds.h"
#include "framework/port/fwFile.h"
#include "middleware/services/mwSettingsStore.h"
#include "middleware/windows/mwWindow.h"
#include "framework/engine/cvEngine.h"
#include "security/spSecurityContext.h"
#include "tests/ui/app/view/browser/view_fixture.h"
#include "tests/common/net/peer.h"
#include "tests/common/testhost/testhost.h"
#include "ui/app/view/uiMessageBox.h"
#include "ui/app/frame/uiScreenFactory.h"
#include "ui/screens/uiCertDetailScreen.h"
#include "ui/screens/uiCertListScreen.h"
#include "ui/screens/uiCertRow.h"
#include "ui/screens/uiCertificateInfoScreen.h"
#include "ui/screens/uiCertificateShared.h"
#include "ui/screens/uiSecuritySettingsWindow.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiButton.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiPartListView.h"
#include "ui/toolkit/uiStaticText.h"

namespace certtest {

// The certificate screens need the crypto component and https the secure
// transport: naming their entries links them in.
fwComponentEntry volatile g_cryptoEntry = &cl_ComponentEntry;
fwComponentEntry volatile g_secureEntry = &sp_ComponentEntry;

namespace {

namespace fs = std::filesystem;

std::string Data(const std::string& name) { return std::string(CORVANE_SOURCE_DIR "/tests/data/certscreens/") + name; }

// What a command printed on its standard output.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

std::string Match(const std::string& text, const std::string& pattern) {
  std::smatch m;
  return std::regex_search(text, m, std::regex(pattern)) ? m[1].str() : "";
}

// Upper-case hex digits as the screens write bytes: lower case, a blank
// between bytes, a 00 byte first when the number's top bit is set (the DER
// form of a positive INTEGER).
std::string SpacedHex(std::string hex, bool derInteger) {
  if (hex.size() % 2) hex = "0" + hex;
  if (derInteger && !hex.empty() && std::stoi(hex.substr(0, 1), nullptr, 16) >= 8) hex = "00" + hex;
  std::string out;
  for (size_t i = 0; i < hex.size(); i += 2) {
    if (i) out += ' ';
    out += char(std::tolower(hex[i]));
    out += char(std::tolower(hex[i + 1]));
  }
  return out;
}

// "Mar 12 12:34:56 2049 GMT" as YY.MM.DD hh:mm:ss.
std::string ShortDate(const std::string& openssl) {
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char month[4] = {};
  int day = 0, hh = 0, mm = 0, ss = 0, year = 0;
  if (std::sscanf(openssl.c_str(), "%3s %d %d:%d:%d %d", month, &day, &hh, &mm, &ss, &year) != 6) return "?";
  int m = 0;
  while (m < 12 && std::string(months[m]) != month) ++m;
  char out[32];
  std::snprintf(out, sizeof out, "%02d.%02d.%02d %02d:%02d:%02d", year % 100, m + 1, day, hh, mm, ss);
  return out;
}

// What the rows of a detail screen should hold for a root file, read by
// openssl.
struct Expected {
  std::string version, serial, algorithm, issuer, start, end, subject, key;
};

Expected FromOpenssl(const std::string& file, const char* form = "DER") {
  const std::string base = std::string("openssl x509 -inform ") + form + " -in '" + file + "' -noout ";
  const std::string fields = Output(base + "-serial -dates -issuer -subject 2>/dev/null");
  const std::string text = Output(base + "-text 2>/dev/null");
  Expected e;
  e.version = "v" + Match(text, "Version: (\\d)");
  e.serial = SpacedHex(Match(fields, "serial=([0-9A-F]+)"), true);
  const std::string algorithm = Match(text, "Signature Algorithm: (\\S+)");
  e.algorithm = algorithm == "sha1WithRSAEncryption" ? "SH1 with RSA"
                : algorithm == "md5WithRSAEncryption" ? "MD5 with RSA"
                : algorithm == "dsaWithSHA1"          ? "DAS with SHA1"
                                                       : "?" + algorithm;
  e.issuer = Match(fields, "issuer=[^\\n]*O = ([^,\\n]+)");
  e.subject = Match(fields, "subject=[^\\n]*O = ([^,\\n]+)");
  e.start = ShortDate(Match(fields, "notBefore=([^\\n]+)"));
  e.end = ShortDate(Match(fields, "notAfter=([^\\n]+)"));
  const std::string modulus = Match(Output(base + "-modulus 2>/dev/null"), "Modulus=([0-9A-F]+)");
  e.key = modulus.empty() ? "" : SpacedHex(modulus, false);
  return e;
}

class CertTest : public viewtest::ViewTest {
 protected:
  CertTest() { imagePack_ = true; }

  void TearDown() override {
    CloseSecurity();
    viewtest::ViewTest::TearDown();
  }

  // The host path of a path of the library (under the device root).
  fs::path Native(const char* libraryPath) const {
    char16_t wide[260] = {};
    fw_MapPath(wide, libraryPath);
    std::string path;
    for (const char16_t* c = wide; *c; ++c) path.push_back(char(*c));
    return path.empty() ? fs::path() : fs::path(root_.Path(path));
  }
  void PlaceRoot(int number, const std::string& bytesFile) {
    const std::string device = "/security/certtrustedca/eir_" + std::to_string(number) + ".der";
    const fs::path target = Native(device.c_str());
    ASSERT_FALSE(target.empty());
    fs::create_directories(target.parent_path());
    fs::copy_file(bytesFile, target, fs::copy_options::overwrite_existing);
  }

  // Opens the window as the settings window's button does.
  uiSecuritySettingsWindow* OpenSecurity(uint32_t* flags) {
    CloseSecurity();
    security_ = new uiSecuritySettingsWindow();
    fwRect rect;
    uiAppContext::LayoutManager()->GetRect(93, &rect);
    if (!security_->Create(Frame(), &rect, flags)) return nullptr;
    security_->Show(1, 1, 1);
    Pump(20);
    return security_;
  }
  void CloseSecurity() {
    if (!security_) return;
    security_->Destroy();
    delete security_;
    security_ = nullptr;
    Pump(20);
  }

  // Chooses a row of a list as a tap on it does.
  void Choose(uiPartListView* list, int32_t index) {
    fwEvent notice = {UIEV_CLICKED, 0, reinterpret_cast<uintptr_t>(list), uintptr_t(index)};
    uiWindow::DispatchEvent(list, &notice);
    Pump(20);
  }
  static std::vector<std::string> Rows(uiPartListView* list) {
    std::vector<std::string> rows;
    for (int32_t i = 0; list && i < list->GetItemCount(); ++i) {
      const char* text = list->GetItem(i)->Text();
      rows.push_back(text ? text : "");
    }
    return rows;
  }
  static std::vector<std::string> Values(const uiCertFieldScreen* screen) {
    std::vector<std::string> values;
    for (int r = 0; screen && r < screen->RowCount(); ++r) values.push_back(screen->Value(r));
    return values;
  }

  void CheckPicture(const std::string& name) { CheckScreenPicture("certscreens", name, "CORVANE_UPDATE_CERT_PICTURES"); }

  // Loads a page of a TLS server (gnutls-serv, TLS 1.0) whose chain ends in
  // the page root eir_8020.der, placed as a trusted root: false when the
  // server cannot run here.
  bool LoadSecurePage() {
    PlaceRoot(8020, Data("eir_8020.der"));
    SetSecuritySetting("PROTOVER", 4);
    SetSecuritySetting("VERIFYSERVER", 1);
    tls_ = std::make_unique<peer::TlsServer>(
        Data("server_chain.pem"), Data("server_key.pem"),
        std::vector<std::string>{"--priority=NORMAL:+VERS-TLS1.0:+3DES-CBC:+ARCFOUR-128:+RSA:+MD5:%COMPAT"}, 60);
    if (tls_->port() == 0) return false;
    EXPECT_TRUE(Load(Active(), "https://127.0.0.1:" + std::to_string(tls_->port()) + "/", 20000));
    return true;
  }

  uiSecuritySettingsWindow* security_ = nullptr;
  std::unique_ptr<peer::TlsServer> tls_;
};

// ---- texts

TEST(CertTexts, HexDatesAndAlgorithmNames) {
  fwString s;
  const uint8_t serial[] = {0x01, 0x0a, 0xff};
  ui_CertHexText(serial, 3, &s);
  EXPECT_STREQ(s.GetString(), "01 0a ff");
  ui_CertHexText(serial, 0, &s);
  EXPECT_STREQ(s.GetString(), "");
  const struct {
    const char* source;
    const char* root;     // limit length + 4
    const char* current;  // the 20-byte field
  } dates[] = {
      {"090312123456Z", "09.03.12 12:34:56", "09.03.12 12:34:56Z "},
      {"20500630235959Z", "50.06.30 23:59:59", "50.06.30 23:59:59Z "},
      {"0903", "09.03", "09.03 "},
      {"", "", " "},
  };
  for (const auto& d : dates) {
    ui_CertDateText(d.source, uint32_t(std::strlen(d.source)) + 4, &s);
    EXPECT_STREQ(s.GetString(), d.root) << d.source;
    ui_CertFieldDateText(d.source, &s);
    EXPECT_STREQ(s.GetString(), d.current) << d.source;
  }
  const char* names[] = {"UnKnown",      "RSA",          "MD5 with RSA", "SH1 with RSA", "MD2 with RSA",
                         "PKCS7 Signed", "DSA",          "DAS with SHA1", "SHA256 with RSA", "UnKnown"};
  for (uint32_t code = 0; code < 10; ++code) EXPECT_STREQ(ui_CertAlgorithmName(code), names[code]) << code;
}

// ---- the information screen

TEST_F(CertTest, InformationScreenSumsUpTheLastRecord) {
  auto* screen = new uiCertificateInfoScreen();
  fwRect rect;
  uiAppContext::LayoutManager()->GetRect(93, &rect);
  ASSERT_EQ(screen->Create(Frame(), &rect), 1);
  // Without certificates every row is empty, the status included.
  for (int r = 0; r < 4; ++r) EXPECT_STREQ(screen->Value(r), "") << r;
  uiCertificateRecord record = {};
  char issuer[] = "Issuer O", subject[] = "Subject O";
  record.texts[UI_CERT_TEXT_ISSUER] = issuer;
  record.texts[UI_CERT_TEXT_SUBJECT] = subject;
  const struct {
    const char* start;
    const char* end;
    int32_t today;
    const char* line;
    bool valid;
  } cases[] = {
      {"090312000000Z", "100312000000Z", 20090312, "2009.03.12 ~\r2010.03.12", true},
      {"090312000000Z", "100312000000Z", 20100312, "2009.03.12 ~\r2010.03.12", true},
      {"090312000000Z", "100312000000Z", 20090311, "2009.03.12 ~\r2010.03.12", false},
      {"090312000000Z", "100312000000Z", 20100313, "2009.03.12 ~\r2010.03.12", false},
      {"500101000000Z", "591231000000Z", 19550101, "1950.01.01 ~\r1959.12.31", true},
      {"49031212", "4912", 20490401, "2049.03.12 ~\r", false},
      {"4903", "491231000000Z", 20490401, "2049.12.31", false},
  };
  for (const auto& c : cases) {
    record.texts[UI_CERT_TEXT_VALID_FROM] = const_cast<char*>(c.start);
    record.texts[UI_CERT_TEXT_VALID_TO] = const_cast<char*>(c.end);
    screen->Fill(&record, c.today);
    EXPECT_STREQ(screen->Value(uiCertificateInfoScreen::kIssuedTo), "Subject O");
    EXPECT_STREQ(screen->Value(uiCertificateInfoScreen::kIssuedBy), "Issuer O");
    EXPECT_STREQ(screen->Value(uiCertificateInfoScreen::kValidity), c.line) << c.start << " " << c.end;
    EXPECT_STREQ(screen->Value(uiCertificateInfoScreen::kStatus),
                 c.valid ? "Valid Certificate." : "InValid Certificate.")
        << c.start << " " << c.today;
  }
  screen->Destroy();
  delete screen;
}

// ---- the security settings window

TEST_F(CertTest, SecurityWindowKeepsBitsZeroToSix) {
  const struct {
    uint32_t in;
    int command;  // 28 Save, 6 Close, 0 Back
    uint32_t out;
  } cases[] = {{0x7f, 28, 0x7f}, {0x1ff, 28, 0x7f}, {0x15, 28, 0x15}, {0x1ff, 6, 0x1ff}, {0xffffff80, 0, 0xffffff80}};
  for (const auto& c : cases) {
    uint32_t flags = c.in;
    uiSecuritySettingsWindow* window = OpenSecurity(&flags);
    ASSERT_NE(window, nullptr);
    for (int i = 0; i < uiSecuritySettingsWindow::kBoxes; ++i) {
      ASSERT_NE(window->Box(i), nullptr);
      EXPECT_EQ(window->Box(i)->IsToggled(), ((c.in >> i) & 1) != 0) << i;
    }
    if (c.command) window->OnCommand(c.command);
    else window->OnBack();
    Pump(20);
    EXPECT_EQ(flags, c.out) << std::hex << c.in << " command " << std::dec << c.command;
    EXPECT_EQ(window->Native(), nullptr) << "the window closed";
  }
  // A box ticked by a tap changes the word only on Save.
  uint32_t flags = 0;
  uiSecuritySettingsWindow* window = OpenSecurity(&flags);
  ASSERT_NE(window, nullptr);
  fwRect box;
  window->Box(4)->GetClientRect(&box);
  window->Box(4)->ClientToScreen(&box);
  engine_->host().Tap(box.left + 10, box.top + 10);
  Pump(50);
  EXPECT_TRUE(window->Box(4)->IsToggled());
  EXPECT_EQ(flags, 0u);
  window->OnCommand(28);
  EXPECT_EQ(flags, 0x10u);
}

TEST_F(CertTest, CurrentCertificateWithoutCertificatesShowsTheNotice) {
  ASSERT_TRUE(Load(Active(), Url("/page/plain")));
  uint32_t flags = 0x7f;
  uiSecuritySettingsWindow* window = OpenSecurity(&flags);
  ASSERT_NE(window, nullptr);
  window->CurrentButton()->Click();
  Pump(20);
  EXPECT_EQ(window->CurrentScreen(), nullptr);
  ASSERT_NE(window->Popup(), nullptr);
  EXPECT_STREQ(window->Popup()->Text(), "This session was not established using a secure connection.");
}

// ---- the root certificates

TEST_F(CertTest, RootListAndDetailsReadTheRootFiles) {
  for (int n : {8000, 8001, 8010, 8144}) PlaceRoot(n, Data("eir_" + std::to_string(n) + ".der"));
  // A file that does not decode.
  {
    const fs::path broken = Native("/security/certtrustedca/eir_8030.der");
    std::ofstream(broken, std::ios::binary) << "not a certificate";
  }
  uint32_t flags = 0;
  uiSecuritySettingsWindow* window = OpenSecurity(&flags);
  ASSERT_NE(window, nullptr);
  window->RootButton()->Click();
  Pump(20);
  uiTrustedCertListScreen* list = window->RootScreen();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(Rows(list->List()), (std::vector<std::string>{"Corvane Test Root 2049", "Corvane Test Root 2050",
                                                          "Corvane MD5 Authority", "eir_8030.der",
                                                          "Corvane DSA Root"}));
  const struct {
    int row;
    int file;
  } roots[] = {{0, 8000}, {1, 8001}, {2, 8010}, {4, 8144}};
  for (const auto& r : roots) {
    SCOPED_TRACE(r.file);
    Choose(list->List(), r.row);
    auto* detail = static_cast<uiRootCertDetailScreen*>(list->DetailScreen());
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->Root(), r.file - 8000);
    Expected e = FromOpenssl(Data("eir_" + std::to_string(r.file) + ".der"));
    // A DSA key has no RSA modulus.
    if (r.file == 8144) e.key = "";
    EXPECT_EQ(Values(detail), (std::vector<std::string>{e.version, e.serial, e.algorithm, e.issuer, e.start, e.end,
                                                         e.subject, e.key}));
  }
  // The serial 8a0bff0102 is stored with a 00 byte in front.
  Choose(list->List(), 0);
  EXPECT_STREQ(list->DetailScreen()->Value(uiCertDetailBase::kSerial), "00 8a 0b ff 01 02");
  // The file that does not decode: the labels without values.
  Choose(list->List(), 3);
  ASSERT_NE(list->DetailScreen(), nullptr);
  EXPECT_EQ(Values(list->DetailScreen()), std::vector<std::string>(8));
  EXPECT_STREQ(list->DetailScreen()->Label(0), "Version");
  // Delete closes a detail screen, and then the list, on its release only.
  for (uiWindow* screen : {static_cast<uiWindow*>(list->DetailScreen()), static_cast<uiWindow*>(list)}) {
    auto* dialog = static_cast<uiDialog*>(screen);
    fwEvent down = {EV_KEY_DOWN, 0, KC_DELETE, 0};
    uiWindow::DispatchEvent(dialog->Panel(), &down);
    Pump(20);
    EXPECT_NE(screen->Native(), nullptr) << "open after the press";
    fwEvent up = {EV_KEY_UP, 0, KC_DELETE, 0};
    uiWindow::DispatchEvent(dialog->Panel(), &up);
    Pump(20);
    EXPECT_EQ(screen->Native(), nullptr) << "closed on the release";
  }
}

// ---- the certificates of an https page

// A server whose chain ends in a root the device does not hold: the page
// waits for the user's answer. "Yes" lets the handshake go on to the page
// and the host's certificate is not asked about again in this run; "No"
// ends the load once, with its error page.
TEST_F(CertTest, AnUntrustedServerIsAskedAboutAndTheAnswerHolds) {
  SetSecuritySetting("PROTOVER", 4);
  SetSecuritySetting("VERIFYSERVER", 1);
  auto start = [&] {
    tls_ = std::make_unique<peer::TlsServer>(
        Data("server_chain.pem"), Data("server_key.pem"),
        std::vector<std::string>{"--priority=NORMAL:+VERS-TLS1.0:+3DES-CBC:+ARCFOUR-128:+RSA:+MD5:%COMPAT"}, 60);
    return tls_->port() == 0 ? std::string() : "https://127.0.0.1:" + std::to_string(tls_->port()) + "/";
  };
  fwBrowserHandle* handle = Active()->Handle();
  auto answer = [&](bool yes) {
    // The OK key answers with the focused button: first "Yes"; an arrow
    // moves the focus to "No".
    if (!yes) {
      engine_->Send(WM_KEYDOWN, VK_RIGHT, 1);
      engine_->Send(WM_KEYUP, VK_RIGHT, 0xC0000001);
    }
    engine_->Send(WM_KEYDOWN, VK_RETURN, 1);
    engine_->Send(WM_KEYUP, VK_RETURN, 0xC0000001);
    return engine_->host().PumpUntil([] { return !sp_Context().PromptOpen(); }, 5000);
  };

  std::string url = start();
  if (url.empty()) GTEST_SKIP() << "gnutls-serv needs a network namespace of the test program's own";
  handle->control->Navigate(handle, url.c_str());
  ASSERT_TRUE(engine_->host().PumpUntil([] { return sp_Context().PromptOpen(); }, 20000)) << "the question comes";
  {
    // The box in the middle of the screen (the address above it holds the
    // server's port, which changes from run to run).
    Pump(80);
    engine_->host().Paint();
    const std::vector<uint32_t> screen = engine_->host().Snapshot();
    const int width = 480, top = 340, height = 120;
    ASSERT_EQ(screen.size(), size_t(width) * 800);
    const std::vector<uint32_t> band(screen.begin() + top * width, screen.begin() + (top + height) * width);
    EXPECT_EQ(corvane::testhost::ComparePicture(Data("prompt_480x120.png"), band, width, height, 8,
                                                "CORVANE_UPDATE_CERT_PICTURES"),
              0)
        << "the question for the unknown issuer";
  }
  ASSERT_TRUE(answer(true)) << "the answer closes it";
  ASSERT_TRUE(WaitIdle(Active(), 20000));
  EXPECT_EQ(UrlOf(Active()), url) << "the page came";
  // Loaded again: no question.
  handle->control->Navigate(handle, url.c_str());
  Pump(10);
  EXPECT_FALSE(sp_Context().PromptOpen());
  ASSERT_TRUE(WaitIdle(Active(), 20000));
  EXPECT_FALSE(sp_Context().PromptOpen());
  EXPECT_EQ(UrlOf(Active()), url);

  // Another port is another acceptance: asked again, and refused.
  url = start();
  ASSERT_FALSE(url.empty());
  handle->control->Navigate(handle, url.c_str());
  ASSERT_TRUE(engine_->host().PumpUntil([] { return sp_Context().PromptOpen(); }, 20000));
  ASSERT_TRUE(answer(false));
  EXPECT_TRUE(WaitIdle(Active(), 20000));
  Pump(500);
  EXPECT_FALSE(sp_Context().PromptOpen()) << "asked once";
}

TEST_F(CertTest, HttpsPageCertificatesReachTheScreens) {
  if (!LoadSecurePage()) GTEST_SKIP() << "gnutls-serv needs a network namespace of the test program's own";
  const auto& records = Active()->Controller()->Certificates();
  ASSERT_EQ(records.GetCount(), 1u) << "one record for the page's connection";
  uiCertificateRecord* record = records.PeekFirst();
  EXPECT_STREQ(record->id, "8020") << "verified against the placed root";
  const Expected server = FromOpenssl(Data("server_chain.pem"), "PEM");

  // The information screen, as the main frame opens it.
  fwEvent open = {EV_COMMAND, 0, SCREEN_CERTIFICATE_INFO, 0};
  Frame()->Native()->PostEvent(&open);
  Pump(50);
  auto* info = static_cast<uiCertificateInfoScreen*>(Frame()->ScreenFactory()->Slot(UISLOT_CERTIFICATE_INFO));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(Values(info), (std::vector<std::string>{"Corvane Page Server", "Corvane Page Authority",
                                                     "2021.02.03 ~\r2048.07.08", "Valid Certificate."}));
  info->OnCommand(6);
  Pump(50);
  EXPECT_EQ(Frame()->ScreenFactory()->Slot(UISLOT_CERTIFICATE_INFO), nullptr);

  // The security window's current list and the record's details.
  uint32_t flags = 0;
  uiSecuritySettingsWindow* window = OpenSecurity(&flags);
  ASSERT_NE(window, nullptr);
  window->CurrentButton()->Click();
  Pump(20);
  EXPECT_EQ(window->Popup(), nullptr);
  uiCertListScreen* list = window->CurrentScreen();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(Rows(list->List()), std::vector<std::string>{"Corvane Page Root"});
  Choose(list->List(), 0);
  auto* detail = static_cast<uiCertDetailScreen*>(list->DetailScreen());
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(Values(detail), (std::vector<std::string>{server.version, server.serial, server.algorithm, server.issuer,
                                                       server.start + "Z ", server.end + "Z ", server.subject,
                                                       server.key}));
}

// A record whose root lies outside the 145 roots is named by its issuer.
TEST_F(CertTest, RecordOutsideTheRootsShowsItsIssuer) {
  PlaceRoot(8020, Data("eir_8020.der"));
  uiCertificateRecord record = {};
  char issuer[] = "Issuer Authority";
  record.texts[UI_CERT_TEXT_ISSUER] = issuer;
  const struct {
    const char* id;
    const char* name;
  } cases[] = {{"8020", "Corvane Page Root"}, {"8145", "Issuer Authority"}, {"7999", "Issuer Authority"},
               {"80x0", "Issuer Authority"}, {"8021", "Issuer Authority"}};
  for (const auto& c : cases) {
    std::memcpy(record.id, c.id, 5);
    fwString name;
    ui_CertRecordName(&record, &name);
    EXPECT_STREQ(name.GetString(), c.name) << c.id;
  }
}

// ---- the roots that ship

// The layout script converts the RSA roots of Debian's bundle that the
// certificate reader takes (signed with SHA-256, SHA-1, MD5 or MD2), each of which
// then decodes, as many as openssl counts in the bundle, and counts the
// RSA roots it skipped.
TEST_F(CertTest, LayoutScriptShipsTheBundlesRsaRoots) {
  const std::string bundle = "/usr/share/ca-certificates/mozilla";
  if (!fs::is_directory(bundle)) GTEST_SKIP() << "ca-certificates is not installed";
  const std::string texts = Output("cat " + bundle + "/*.crt | openssl crl2pkcs7 -nocrl -certfile /dev/stdin" +
                                   " | openssl pkcs7 -print_certs -text -noout 2>/dev/null");
  size_t rsa = 0, readable = 0;
  for (size_t at = texts.find("Certificate:"); at != std::string::npos;) {
    const size_t next = texts.find("\nCertificate:", at + 1);
    const std::string one = texts.substr(at, next == std::string::npos ? std::string::npos : next - at);
    at = next == std::string::npos ? next : next + 1;
    if (one.find("Public Key Algorithm: rsaEncryption") == std::string::npos) continue;
    if (one.find("DigiNotar") != std::string::npos) continue;
    ++rsa;
    const std::string algorithm = Match(one, "Signature Algorithm: (\\S+)");
    readable += algorithm == "sha1WithRSAEncryption" || algorithm == "md5WithRSAEncryption" ||
                algorithm == "md2WithRSAEncryption" || algorithm == "sha256WithRSAEncryption";
  }
  ASSERT_GT(readable, 10u);
  const std::string folder = root_.path() + "/layout";
  fs::create_directories(folder);
  const std::string log = Output("'" + std::string(CORVANE_SOURCE_DIR "/tools/layout-device.sh' '") + folder + "' 2>&1");
  const fs::path trusted = fs::path(folder) / "NANDFlash/CorvaneWM/security/certtrustedca";
  size_t files = 0;
  fwRef holder;
  ASSERT_TRUE(fw_CreateInstance(&holder, CL_CLSID_CERTIFICATE));
  auto* certificate = holder.As<ICertificate>();
  for (int n = 8000; fs::exists(trusted / ("eir_" + std::to_string(n) + ".der")); ++n) {
    std::ifstream in(trusted / ("eir_" + std::to_string(n) + ".der"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(certificate->Load(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size())), fwResult(CL_OK)) << n;
    fwString name;
    EXPECT_TRUE(ui_CertSubjectName(certificate, &name)) << n;
    EXPECT_EQ(std::string(name.GetString()).find("DigiNotar"), std::string::npos);
    ++files;
  }
  EXPECT_EQ(files, std::min<size_t>(readable, 145)) << log;
  const std::string counts =
      "layout-device: " + std::to_string(files) + " trusted roots, " + std::to_string(rsa - readable) + " skipped";
  EXPECT_NE(log.find(counts), std::string::npos) << log;
  EXPECT_EQ(size_t(std::distance(fs::directory_iterator(trusted), fs::directory_iterator())), files);
}

// ---- pictures

class CertPictures : public CertTest, public ::testing::WithParamInterface<std::pair<int, int>> {
 protected:
  void SetUp() override {
    screenWidth_ = GetParam().first;
    screenHeight_ = GetParam().second;
    CertTest::SetUp();
  }
};

// Every screen as its way in opens it: the information screen for the
// https page, the security window, the root list and a root's details, the
// current list and the page certificate's details.
TEST_P(CertPictures, EveryScreenMatchesItsPicture) {
  if (!LoadSecurePage()) GTEST_SKIP() << "gnutls-serv needs a network namespace of the test program's own";
  for (int n : {8000, 8010, 8144}) PlaceRoot(n, Data("eir_" + std::to_string(n) + ".der"));
  fwEvent open = {EV_COMMAND, 0, SCREEN_CERTIFICATE_INFO, 0};
  Frame()->Native()->PostEvent(&open);
  Pump(50);
  auto* info = static_cast<uiCertificateInfoScreen*>(Frame()->ScreenFactory()->Slot(UISLOT_CERTIFICATE_INFO));
  ASSERT_NE(info, nullptr);
  CheckPicture("info");
  info->OnCommand(6);
  Pump(50);

  uint32_t flags = 0x55;
  uiSecuritySettingsWindow* window = OpenSecurity(&flags);
  ASSERT_NE(window, nullptr);
  CheckPicture("security");
  window->RootButton()->Click();
  Pump(20);
  ASSERT_NE(window->RootScreen(), nullptr);
  CheckPicture("rootlist");
  Choose(window->RootScreen()->List(), 0);
  ASSERT_NE(window->RootScreen()->DetailScreen(), nullptr);
  CheckPicture("rootdetail");
  window->RootScreen()->DetailScreen()->OnCommand(6);
  window->RootScreen()->OnCommand(6);
  Pump(50);
  window->CurrentButton()->Click();
  Pump(20);
  ASSERT_NE(window->CurrentScreen(), nullptr);
  CheckPicture("currentlist");
  Choose(window->CurrentScreen()->List(), 0);
  ASSERT_NE(window->CurrentScreen()->DetailScreen(), nullptr);
  CheckPicture("currentdetail");
}

INSTANTIATE_TEST_SUITE_P(Screens, CertPictures,
                         ::testing::Values(std::make_pair(480, 800), std::make_pair(800, 480)),
                         [](const auto& info) {
                           return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

}  // namespace
}  // namespace certtest
