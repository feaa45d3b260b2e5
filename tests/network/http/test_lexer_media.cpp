// Media-type classification: every group and subtype, the rules that share
// a name, names that a shorter rule cuts short, the MIME plug-in check and
// the content-kind record.
#include <gtest/gtest.h>

#include <string>

#include "framework/fwComponentManager.h"
#include "framework/fwRegistry.h"
#include "network/http/text/nwMediaTypeClassifier.h"
#include "network/http/nwContentKind.h"
#include "network/http/nwNetworkContext.h"
#include "tests/common/net/engine_fixture.h"
#include "tests/network/http/context_fakes.h"

namespace {

// One row pairs a media type text with the code expected for it. The same shape serves the full
// subtype table and the edge cases, so both tests are plain loops, and a new type is covered by
// adding a row.
struct TypeCode {
  const char* type;
  // Expected result, built in most rows from a group value plus a subtype number: "image/png" is
  // 0x80a, which is 0x800 for image plus 0x0a. The prefix alone does not decide it, since
  // "application/xml" expects 0x1006, the same code as "text/xml". Different spellings may share a
  // code, as "image/jpg" and "image/jpeg" do with 0x803. In the edge cases 0 means the text got no
  // code.
  uint32_t code;
};

// Every subtype of every group with its code.
const TypeCode kSubtypes[] = {
    {"application/vnd.wap.hold-response", 0x101},
    {"application/vnd.wap.cert-response", 0x102},
    {"application/vnd.wap.revoke-response", 0x103},
    {"application/vnd.wap.hashed-certificate", 0x104},
    {"application/ocsp-response", 0x105},
    {"application/ocsp-request", 0x106},
    {"application/vnd.wap.nqr-mc-common", 0x107},
    {"application/vnd.wap.signed-certificate", 0x108},
    {"application/vnd.wap.wmlscriptc", 0x10c},
    {"application/octet-stream", 0x10d},
    {"application/x-mspowerpoint", 0x10e},
    {"application/x-nqr-evdo-to-1x", 0x10f},
    {"application/smil", 0x111},
    {"application/x-tcl", 0x112},
    {"application/x-tex", 0x113},
    {"application/x-texinfo", 0x114},
    {"application/x-cmf", 0x115},
    {"application/x-troff-man", 0x116},
    {"application/x-troff-me", 0x117},
    {"application/x-troff-ms", 0x118},
    {"application/x-msexcel", 0x119},
    {"application/x-wais-source", 0x11a},
    {"application/zip", 0x11b},
    {"application/vnd.wap.nqr_e2e.wml", 0x11c},
    {"application/vnd.wap.nqr_e2e_wml", 0x11c},
    {"application/vnd.wap.e2e_wml", 0x11c},
    {"application/vnd.wap.nqr_e2e.wmls", 0x11d},
    {"application/vnd.wap.nqr_e2e_wmls", 0x11d},
    {"application/vnd.wap.e2e_wmls", 0x11d},
    {"application/mmf", 0x11e},
    {"application/x-smaf", 0x11f},
    {"application/vnd.wap.wmlc", 0x120},
    {"application/vnd.wap.sic", 0x122},
    {"application/vnd.wap.slc", 0x124},
    {"application/vnd.wap.coc", 0x125},
    {"application/vnd.wap.xhtml+xml", 0x126},
    {"application/vnd.wap.mms-message", 0x127},
    {"application/vnd.oma.drm.content", 0x129},
    {"application/vnd.oma.drm.rights+wbxml", 0x12b},
    {"application/java-archive", 0x12c},
    {"application/vnd.oma.dd+xml", 0x12d},
    {"application/pmd", 0x12e},
    {"application/x-pmd", 0x12f},
    {"application/mp4", 0x130},
    {"application/3gp", 0x131},
    {"application/3g2", 0x132},
    {"application/vnd.smaf", 0x133},
    {"application/vnd.oma.drm.message", 0x134},
    {"application/vnd.oma.drm.rights+xml", 0x135},
    {"application/vnd.ms-excel", 0x136},
    {"application/x-png", 0x137},
    {"application/cmx", 0x138},
    {"application/x-cmx", 0x139},
    {"application/ico", 0x13a},
    {"application/vnd.ms-ma1", 0x13b},
    {"application/vnd.ms-ma2", 0x13c},
    {"application/vnd.ms-ma3", 0x13d},
    {"application/msword", 0x13e},
    {"application/pdf", 0x13f},
    {"application/ms-excel", 0x140},
    {"application/vnd.ms-powerpoint", 0x141},
    {"application/ms-powerpoint", 0x142},
    {"application/x-hwp", 0x143},
    {"application/x-hun2kl", 0x144},
    {"application/mp3", 0x145},
    {"application/sdp", 0x146},
    {"application/ram", 0x147},
    {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", 0x148},
    {"application/vnd.openxmlformats-officedocument.presentationml.presentation", 0x149},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", 0x14a},
    {"application/xhtml+xml", 0x1006},
    {"application/xml", 0x1006},
    {"audio/basic", 0x201},
    {"audio/x-aiff", 0x202},
    {"audio/x-wav", 0x203},
    {"audio/mp3", 0x204},
    {"audio/x-mp3", 0x205},
    {"audio/aac", 0x206},
    {"audio/amr", 0x207},
    {"audio/imelody", 0x208},
    {"audio/wav", 0x209},
    {"audio/mpeg", 0x20a},
    {"audio/midi", 0x20b},
    {"audio/mid", 0x20b},
    {"audio/x-midi", 0x20b},
    {"audio/vnd.qcelp", 0x20c},
    {"audio/x-pmd", 0x20d},
    {"audio/x-kws", 0x20e},
    {"audio/x-smm", 0x20f},
    {"audio/m4a", 0x210},
    {"audio/3gpp", 0x211},
    {"audio/3gpp2", 0x212},
    {"audio/mp4", 0x213},
    {"audio/x-ms-wma", 0x214},
    {"audio/x-imelody", 0x215},
    {"audio/imy", 0x216},
    {"audio/x-imy", 0x217},
    {"multipart/related", 0x401},
    {"multipart/x-zip", 0x402},
    {"image/gif", 0x801},
    {"image/bmp", 0x802},
    {"image/jpg", 0x803},
    {"image/jpeg", 0x803},
    {"image/tiff", 0x804},
    {"image/x-cmu-raster", 0x805},
    {"image/x-portable-anymap", 0x806},
    {"image/x-portable-bitmap", 0x807},
    {"image/x-portable-graymap", 0x808},
    {"image/x-portable-pixmap", 0x809},
    {"image/png", 0x80a},
    {"image/x-xbitmap", 0x80b},
    {"image/x-xpixmap", 0x80c},
    {"image/x-xwindowdump", 0x80d},
    {"image/vnd.wap.wbmp", 0x80e},
    {"image/sis", 0x80f},
    {"image/vnd.neomtel.ufs", 0x810},
    {"image/vnd.neomtel.msf", 0x811},
    {"image/x-icon", 0x812},
    {"image/ico", 0x813},
    {"image/icon", 0x814},
    {"image/vnd.microsoft.icon", 0x815},
    {"image/svg", 0x816},
    {"text/css", 0x1001},
    {"text/html", 0x1002},
    {"text/plain", 0x1003},
    {"text/richtext", 0x1004},
    {"text/vnd.wap.mmsheaders", 0x1005},
    {"text/xhtml+xml", 0x1006},
    {"text/xml", 0x1006},
    {"text/wml", 0x1009},
    {"text/vnd.wap.wml", 0x1009},
    {"text/vnd.wap.wmls", 0x100a},
    {"text/hdml", 0x100b},
    {"text/x-hdml", 0x100c},
    {"text/vnd.wap.si", 0x100d},
    {"text/vnd.wap.sl", 0x100e},
    {"text/vnd.wap.co", 0x100f},
    {"text/vnd.sun.j2me.app-descriptor", 0x1010},
    {"text/x-vcard", 0x1011},
    {"text/ico", 0x1012},
    {"video/mpeg", 0x2001},
    {"video/quicktime", 0x2002},
    {"video/x-msvideo", 0x2003},
    {"video/x-sgi-movie", 0x2004},
    {"video/x-mng", 0x2005},
    {"video/x-pv-mp4", 0x2006},
    {"video/3gpp", 0x2007},
    {"video/3gpp2", 0x2008},
    {"video/mp4", 0x2009},
    {"video/3gp", 0x200a},
    {"video/3g2", 0x200b},
    {"video/x-ivf", 0x200c},
    {"video/x-la-asf", 0x200d},
    {"video/x-ms-asf", 0x200e},
    {"video/x-ms-wmv", 0x200f},
    {"video/x-flv", 0x2010},
    {"video/x-ms-asx", 0x2011},
    {"sound/midi", 0x10001},
    {"sound/mid", 0x10001},
    {"sound/x-midi", 0x10001},
};

// Runs each row of the table twice, as written and in capitals, and expects the same code both
// times. This pins down that matching ignores case in the group as well as in the subtype.
TEST(MediaType, EverySubtypeOfEveryGroup) {
  // One classifier serves the whole loop, so the test also requires that nothing left from one
  // text changes the code of the next.
  nwMediaTypeClassifier c;
  for (const TypeCode& t : kSubtypes) {
    // EXPECT rather than ASSERT keeps the loop going after a mismatch, and the streamed text names
    // the row that failed, so one run lists all the wrong codes.
    EXPECT_EQ(c.ClassifyText(t.type), t.code) << t.type;
    std::string upper = t.type;
    // The cast matters because toupper is defined only for EOF and values that fit an unsigned
    // char; a plain char may be negative.
    for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(c.ClassifyText(upper.c_str()), t.code) << upper;
  }
}

// Covers what the table can't: missing or unknown subtypes, text without a group, trailing
// parameters and names of which only a prefix matches. An unknown subtype keeps its group code, so
// "image/foo" gives 0x800, but under application it gives 0, while the bare "application/" still
// gives 0x100.
TEST(MediaType, GroupsAndUnknownSubtypes) {
  // Text after a matched name doesn't spoil the match: "text/html; charset=utf-8" stays 0x1002,
  // and "text/vnd.wap.wmlscript" gets 0x100a from its prefix "vnd.wap.wmls". Which names can match
  // depends on the group, so the same subtype under application gives 0.
  const TypeCode cases[] = {
      {"application/x-foo", 0},      // the application group falls back to 0
      {"application/", 0x100},
      {"image/foo", 0x800},          // other groups keep their code
      {"text/x-unknown", 0x1000},
      {"audio/", 0x200},
      {"multipart/mixed", 0x400},
      {"sound/x", 0x10000},
      {"foo/bar", 0},                // another type/subtype
      {"plugin/abc", 0},
      {"", 0},
      {"html", 0},                   // a subtype without its group
      {"text/html; charset=utf-8", 0x1002},
      {"TEXT/HTML", 0x1002},
      {"video/mpeg", 0x2001},        // the second "mpeg" rule after "video/"
      {"audio/mpeg", 0x20a},
      {"video/3gp", 0x200a},
      {"application/3gp", 0x131},
      {"video/3g2", 0x200b},
      {"application/3g2", 0x132},
      {"application/vnd.wap.wmlscript", 0},  // "vnd.wap.wmls" then "cript"
      {"text/vnd.wap.wmlscript", 0x100a},
      {"application/vnd.wap.sic; x", 0x122},
      {"application/x-texinformation", 0x113},  // no longer name of the list: x-tex
  };
  nwMediaTypeClassifier c;
  for (const TypeCode& t : cases) EXPECT_EQ(c.ClassifyText(t.type), t.code) << t.type;
  // Null is accepted input for both entry points and gives 0, the same answer as for an empty
  // string.
  EXPECT_EQ(c.ClassifyText(nullptr), 0u);
  EXPECT_EQ(c.Classify(nullptr), 0u);
  // Without a registered plug-in Classify answers as the lexer does.
  EXPECT_EQ(c.Classify("text/html"), 0x1002u);
  // Here 0 means that no plug-in is registered for the type, which is why Classify above falls
  // through to the text rules.
  EXPECT_EQ(nw_FindMimePlugin("text/html"), 0u);
}

// Follows the content-kind record through one life: first request, change, reset, destruction and
// a fresh start. The order matters, because the later steps rely on the values and the pointer
// left by the earlier ones.
TEST(MediaType, ContentKindRecord) {
  nwtest::BuiltContext built;
  // The accessor is called before the contentKind field is read. The two checks after the null
  // test then show that a second call returns the same object and that the field holds that very
  // pointer.
  nwContentKind* k = nw_Context().ContentKind();
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(nw_Context().ContentKind(), k);
  EXPECT_EQ(nw_Context().contentKind, k);
  EXPECT_EQ(k->Kind(), nwContentKind::KIND_NONE);
  EXPECT_EQ(k->TypeText(), nullptr);
  // A kind other than KIND_NONE is set so that the check after Reset has a change to detect.
  k->SetKind(nwContentKind::KIND_MULTIPART);
  ASSERT_TRUE(k->SetTypeText("application/xml"));
  EXPECT_STREQ(k->TypeText(), "application/xml");
  // Setting a second text while the first is still held must replace it, not append to it or keep
  // the old one.
  ASSERT_TRUE(k->SetTypeText("text/html"));
  EXPECT_STREQ(k->TypeText(), "text/html");
  // Reset clears both the kind and the text, and the text goes back to null, not to an empty
  // string. The record itself lives on and can be filled again.
  k->Reset();
  EXPECT_EQ(k->Kind(), nwContentKind::KIND_NONE);
  EXPECT_EQ(k->TypeText(), nullptr);
  // Gives the record a text again, so that Destroy below runs on one that holds a text and not on
  // an empty one.
  ASSERT_TRUE(k->SetTypeText("x"));
  // It belongs to the component "network", whose unload destroys it; the
  // destruction forgets the singleton.
  EXPECT_STREQ(k->ComponentName(), "network");
  // After this call k must not be used again; the next check reads only the context's field.
  k->Destroy();
  EXPECT_EQ(nw_Context().contentKind, nullptr);
  // The component's next building makes a fresh one.
  nw_Context().Build();
  nwContentKind* again = nw_Context().ContentKind();
  // ASSERT leaves the test here on null, since the lines below dereference the pointer.
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->Kind(), nwContentKind::KIND_NONE);
  // This record is destroyed by hand too, while the built context declared at the top of the test
  // is still in scope.
  again->Destroy();
}

// Adds nothing to the engine fixture but a name for the suite. The test below needs a live
// component manager and its registry, which the plain tests above don't ask for.
class MediaTypePlugin : public engine::EngineTest {};

// Shows where the two entry points part: Classify consults the registered plug-ins, ClassifyText
// goes by the text rules alone. For the registered type the first gives NW_MEDIA_PLUGIN and the
// second 0, as for any unknown application subtype.
TEST_F(MediaTypePlugin, RegisteredTypeIsServedByItsPlugin) {
  fwComponentManager* cm = fwComponentManager::GetInstance();
  ASSERT_NE(cm, nullptr);
  // The key is "NET:MIME:" followed by the media type in lower case, and the class number given
  // here is what the lookup returns. A key with capitals would not be found, because the lookup
  // lowers the type it is asked for.
  ASSERT_TRUE(fw_Succeeded(fw_RegisterClass(cm->Registry(), "NET:MIME:application/x-corvane-test", 0x3FF0)));
  EXPECT_EQ(nw_FindMimePlugin("Application/X-Corvane-Test"), 0x3FF0u);  // looked up in lower case
  nwMediaTypeClassifier c;
  EXPECT_EQ(c.Classify("application/x-corvane-test"), NW_MEDIA_PLUGIN);
  EXPECT_EQ(c.ClassifyText("application/x-corvane-test"), 0u);
  // Registering one type leaves the others alone: "text/html" keeps its code from the text rules.
  EXPECT_EQ(c.Classify("text/html"), 0x1002u);
  // The whole type has to match; sharing the start "application/x-" with the registered one is not
  // enough.
  EXPECT_EQ(nw_FindMimePlugin("application/x-other"), 0u);
}

}  // namespace
