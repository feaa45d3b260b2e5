/*
 * Turns a media type text into a numeric code in two stages. A lookup in the component manager
 * comes first, and when it finds no plug-in the lexer runs over a copy of the text and calls
 * OnToken for its tokens. m_result carries the state between those calls: 0 until a group token
 * arrives, then the group's code, then the code of a subtype found in that group's table.
 * m_prefixGroup and m_prefix remember the latest subtype token, so that a name the lexer cut short
 * can still be completed by the token after it.
 */
#include "network/http/text/nwMediaTypeClassifier.h"

#include <cstring>
#include <new>

#include "framework/fwText.h"
#include "framework/fwComponentManager.h"
#include "framework/fwMemory.h"
#include "network/http/text/nwTextUtil.h"

namespace {

// The code is the finished answer, group bit included, so a match replaces m_result instead of
// being combined with it: token 284 after the text group gives 0x1002.
struct nwSubtype {
  int16_t tokenId;
  uint32_t code;
};

// Subtype tokens of the media-type list and their codes, per group.
constexpr nwSubtype kApplication[] = {
    {176, 0x101}, {174, 0x102}, {177, 0x103}, {195, 0x104}, {181, 0x105}, {180, 0x106}, {182, 0x107},
    {196, 0x108}, {173, 0x10c}, {175, 0x10d}, {179, 0x10e}, {183, 0x10f}, {185, 0x111}, {186, 0x112},
    {187, 0x113}, {188, 0x114}, {189, 0x115}, {190, 0x116}, {191, 0x117}, {192, 0x118}, {178, 0x119},
    {193, 0x11a}, {194, 0x11b}, {170, 0x11c}, {171, 0x11d}, {197, 0x11e}, {210, 0x11f}, {198, 0x120},
    {199, 0x122}, {200, 0x124}, {201, 0x125}, {236, 0x126}, {202, 0x127}, {217, 0x129}, {218, 0x12b},
    {213, 0x12c}, {216, 0x12d}, {215, 0x12e}, {203, 0x12f}, {204, 0x130}, {205, 0x131}, {206, 0x132},
    {207, 0x133}, {208, 0x134}, {209, 0x135}, {211, 0x136}, {212, 0x137}, {219, 0x138}, {220, 0x139},
    {214, 0x13a}, {221, 0x13b}, {222, 0x13c}, {223, 0x13d}, {224, 0x13e}, {225, 0x13f}, {226, 0x140},
    {227, 0x141}, {228, 0x142}, {229, 0x143}, {230, 0x144}, {241, 0x145}, {231, 0x146}, {232, 0x147},
    {233, 0x148}, {234, 0x149}, {235, 0x14a}, {290, 0x1006},
};
// A token id can stand in several groups with different codes: 204 is 0x130 under application,
// 0x213 here and 0x2009 under video. A subtype is therefore looked up only in the table of the
// group already found.
constexpr nwSubtype kAudio[] = {
    {238, 0x201}, {239, 0x202}, {240, 0x203}, {241, 0x204}, {242, 0x205}, {243, 0x206},
    {244, 0x207}, {245, 0x208}, {246, 0x209}, {247, 0x20a}, {248, 0x20b}, {249, 0x20c},
    {203, 0x20d}, {250, 0x20e}, {251, 0x20f}, {252, 0x210}, {310, 0x211}, {311, 0x212},
    {204, 0x213}, {253, 0x214}, {254, 0x215}, {255, 0x216}, {256, 0x217},
};
constexpr nwSubtype kMultipart[] = {{258, 0x401}, {259, 0x402}};
constexpr nwSubtype kImage[] = {
    {261, 0x801}, {262, 0x802}, {263, 0x803}, {264, 0x804}, {265, 0x805}, {266, 0x806},
    {267, 0x807}, {268, 0x808}, {269, 0x809}, {270, 0x80a}, {271, 0x80b}, {272, 0x80c},
    {273, 0x80d}, {274, 0x80e}, {275, 0x80f}, {276, 0x810}, {277, 0x811}, {278, 0x812},
    {214, 0x813}, {280, 0x814}, {279, 0x815}, {281, 0x816},
};
constexpr nwSubtype kText[] = {
    {283, 0x1001}, {284, 0x1002}, {287, 0x1003}, {288, 0x1004}, {289, 0x1005}, {290, 0x1006},
    {293, 0x1009}, {294, 0x100a}, {285, 0x100b}, {286, 0x100c}, {295, 0x100d}, {296, 0x100e},
    {297, 0x100f}, {298, 0x1010}, {299, 0x1011}, {214, 0x1012},
};
// "mpeg", "3gp" and "3g2" have two rules each; the lexer always reports the
// first (247, 205, 206), which after "video/" stand for the second (302,
// 306, 307).
constexpr nwSubtype kVideo[] = {
    {302, 0x2001}, {247, 0x2001}, {303, 0x2002}, {304, 0x2003}, {305, 0x2004}, {308, 0x2005},
    {309, 0x2006}, {310, 0x2007}, {311, 0x2008}, {204, 0x2009}, {306, 0x200a}, {205, 0x200a},
    {307, 0x200b}, {206, 0x200b}, {312, 0x200c}, {313, 0x200d}, {314, 0x200e}, {315, 0x200f},
    {316, 0x2010}, {317, 0x2011},
};
constexpr nwSubtype kSound[] = {{248, 0x10001}};

// The group code doubles as the "subtype still awaited" mark in m_result, so no subtype may use a
// code equal to a group's.
struct nwGroup {
  int16_t tokenId;
  uint32_t code;
  const nwSubtype* subtypes;
  int count;
};

template <size_t N>
constexpr nwGroup Group(int16_t id, uint32_t code, const nwSubtype (&subtypes)[N]) {
  return nwGroup{id, code, subtypes, int(N)};
}

constexpr nwGroup kGroups[] = {
    Group(169, NW_MEDIA_APPLICATION, kApplication), Group(237, NW_MEDIA_AUDIO, kAudio),
    Group(257, NW_MEDIA_MULTIPART, kMultipart),     Group(260, NW_MEDIA_IMAGE, kImage),
    Group(282, NW_MEDIA_TEXT, kText),               Group(301, NW_MEDIA_VIDEO, kVideo),
    Group(300, NW_MEDIA_SOUND, kSound),
};

}  // namespace

// The prefix and the type are joined in one copy. With the nine prefix characters, a type of up to
// 118 characters fits the 128 local bytes. No memory, no component manager and a failed lookup all
// answer 0, like a type without a plug-in.
fwClassId nw_FindMimePlugin(const char* type) {
  if (!type) return 0;
  static const char kPrefix[] = "NET:MIME:";
  const size_t prefix = sizeof kPrefix - 1;
  const nwTextCopy<128> name(type, std::strlen(type), kPrefix, prefix);
  if (!name.Get()) return 0;
  // Folding starts behind the prefix, which must keep its capitals for the lookup.
  for (char* c = name.Get() + prefix; *c; ++c) {
    if (*c >= 'A' && *c <= 'Z') *c = char(*c + ('a' - 'A'));
  }
  fwClassId id = 0;
  fwComponentManager* cm = fwComponentManager::GetInstance();
  const fwResult r = cm ? cm->GetClassIdByName(name.Get(), &id) : FW_FAIL;
  return fw_Succeeded(r) ? id : 0;
}

uint32_t nwMediaTypeClassifier::Classify(const char* type) {
  if (!type) return 0;
  // A registered plug-in wins even over a type the tables know, so "text/html" answers 0x4000
  // while one is registered for it.
  if (nw_FindMimePlugin(type) != 0) return NW_MEDIA_PLUGIN;
  return ClassifyText(type);
}

uint32_t nwMediaTypeClassifier::ClassifyText(const char* type) {
  // Both fields are cleared so that one object can classify many texts; a code left from the last
  // run would make OnToken ignore the new group.
  m_result = 0;
  m_prefixGroup = nullptr;
  if (!type) return 0;
  // The lexer cuts token texts in place: run it over a copy.
  const nwTextCopy<128> copy(type, std::strlen(type));
  if (!copy.Get()) return 0;
  nwLexer::Run(&m_run, NW_LEX_MEDIA, copy.Get(), this);
  return m_result;
}

namespace {

// Expects a character already folded to lower case. Anything else, such as the ";" before a
// parameter, ends the name.
bool IsSubtypeChar(int c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '+';
}

const nwSubtype* FindSubtype(const nwGroup& g, int16_t tokenId) {
  for (int i = 0; i < g.count; ++i) {
    if (g.subtypes[i].tokenId == tokenId) return &g.subtypes[i];
  }
  return nullptr;
}

}  // namespace

// Joins the remembered token text with the name characters of the text that follows and looks for
// a rule with exactly that pattern: "3gp" and then "p" gives "3gpp". m_result changes only on
// success, so after false OnToken goes on as if nothing had been tried.
bool nwMediaTypeClassifier::ApplyLongerName(const void* group, const char* text) {
  const auto* g = static_cast<const nwGroup*>(group);
  char name[sizeof m_prefix + 32];
  size_t n = std::strlen(m_prefix);
  std::memcpy(name, m_prefix, n);
  for (; *text && n + 1 < sizeof name; ++text) {
    int c = nwLexer::Fold(static_cast<unsigned char>(*text));
    if (!IsSubtypeChar(c)) break;
    name[n++] = char(c);
  }
  name[n] = 0;
  const nwLexerRule* rules = nw_GetLexerRules(NW_LEX_MEDIA);
  if (!rules) return false;
  for (const nwLexerRule* r = rules; r->pattern; ++r) {
    // The search continues past a matching pattern whose token is not in this group, because the
    // same name can have a second rule under another id.
    if (std::strcmp(r->pattern, name) != 0) continue;
    if (const nwSubtype* s = FindSubtype(*g, r->tokenId)) {
      m_result = s->code;
      return true;
    }
  }
  return false;
}

void nwMediaTypeClassifier::OnToken(int16_t tokenId, char* text, uint32_t /*counter*/) {
  // A subtype rule that is a prefix of a longer name of the list (such as
  // "vnd.wap.si" of "vnd.wap.sic" or "3gp" of "3gpp") wins over the longer
  // rule in the lexer; the rest of the name then arrives as unrecognised
  // text, and the whole name decides.
  const void* prefixGroup = m_prefixGroup;
  // Cleared on each token, so only the one directly after a subtype token can lengthen its name.
  m_prefixGroup = nullptr;
  if (prefixGroup && tokenId == NW_TOKEN_TEXT && ApplyLongerName(prefixGroup, text)) return;

  if (m_result == 0) {
    for (const nwGroup& g : kGroups) {
      if (g.tokenId == tokenId) {
        m_result = g.code;
        return;
      }
    }
    // 319 (another type) leaves 0; 318 ("plugin/...") changes nothing.
    return;
  }
  for (const nwGroup& g : kGroups) {
    // Equality with a group code means that the subtype is still open. A group that keeps its code
    // after an unknown subtype therefore tries the next token as a subtype too.
    if (m_result != g.code) continue;
    m_prefixGroup = &g;
    size_t n = 0;
    // Stored in folded form because ApplyLongerName compares with strcmp; at most 63 characters
    // are kept.
    for (; text[n] && n + 1 < sizeof m_prefix; ++n) m_prefix[n] = char(nwLexer::Fold(static_cast<unsigned char>(text[n])));
    m_prefix[n] = 0;
    if (const nwSubtype* s = FindSubtype(g, tokenId)) {
      m_result = s->code;
      return;
    }
    // An unknown subtype: "application/" falls back to 0, the other groups
    // keep their group code.
    if (g.code == NW_MEDIA_APPLICATION) m_result = 0;
    return;
  }
  // A subtype code is set: what follows changes nothing.
}
