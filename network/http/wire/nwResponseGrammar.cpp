// The response header grammar: its rows, production by production, and the
// tables the lexer parser walks, built from them once (see nwResponseParser.h).
#include "network/http/wire/nwResponseParser.h"

#include <cstdint>
#include <cstring>

#include "framework/fwMemory.h"
#include "network/http/text/nwDateParser.h"
#include "network/http/wire/nwResponseParserInternal.h"

using namespace nw_response;

namespace nw_response {
// Filled by nw_BuildGrammar from the finished response list and zeroed by nw_FreeGrammar. It is a
// fixed array and exists before the build, so its getter looks at g_lists to tell whether the
// contents count.
uint8_t g_responseEntries[NW_GRAMMAR_ENTRY_TABLE_SIZE] = {};
}  // namespace nw_response

namespace {

// ------------------------------------------------------------------ grammar
// Next state that ends the production.
constexpr uint8_t kEnd = NW_GRAMMAR_END;
// Token values go from the rows into the tables unchanged. If the two constants differed, the
// T::AnyOther rows of Set-Cookie would no longer act as catch-alls and unknown cookie text would
// not be skipped to its ";".
static_assert(uint8_t(T::AnyOther) == NW_GRAMMAR_ANY_TOKEN, "the any-token of the rows is the engine's");

// One transition of a production: in `state`, `token` leads to `next` and
// reports `action`.
struct GrammarRow {
  // The header this row belongs to. Its number is also the position of the production in g_lists
  // and the index that nwResponseParser::OnAction switches on, so enum order, row order and list
  // order must agree.
  P production;
  // Position of the state within its production, starting again from 0 for each one. It must be
  // below kMaxStates. A number that is reached but has no rows of its own is allowed and becomes a
  // state that accepts only a line feed.
  uint8_t state;
  // What the lexer has to deliver for this row to match. T::AnyOther matches whatever is left, so
  // it stands last in each state that uses it; a row placed after it could not be reached.
  T token;
  // A state of the same production, or kEnd. It may lead back to an earlier state, which is how
  // lists are read: in Cache-Control the "," in state 7 leads to state 1, where the next directive
  // starts. It may also stay put, as state 16 of Set-Cookie does until it meets a ";", an empty
  // value or the line end.
  uint8_t next;
  // What is reported when the row matches. In "Set-Cookie: a=b; path=/" the name gives CookieName
  // and the value CookieValue, the ";" and the attribute's name give None, "/" gives CookiePath
  // and the line feed End. An action may be shared by several productions, as DateValue is by
  // Date, Expires and Last-Modified, so it has a meaning only together with its production.
  A action;
};

// The response-header grammar, production by production and state by state
// (state 0 is the entry state; a state's transitions are tried in the order
// given). Every state after the entry state that has no LineFeed row gets
// {LineFeed, kEnd, End}: a line feed ends the header.
constexpr GrammarRow kResponseRows[] = {
    // 0 Set-Cookie, Set-Cookie2
    // An attribute runs to its ";". One whose value is not a single word of
    // its kind (no value, a URL, a number and more text, a flag it does not
    // know) is passed over as a whole and the next one read: an attribute's
    // value is only held (state 15) until its ";" or the line end takes it,
    // and text before that drops it (state 16 reads on to the ";"). An "="
    // with nothing before its ";" ends an attribute as the ";" does.
    {P::SetCookie, 0, T::SetCookie, 1, A::HeaderStart},
    {P::SetCookie, 1, T::Word, 2, A::CookieName},
    {P::SetCookie, 1, T::UsernameParam, 13, A::CookieName},
    {P::SetCookie, 1, T::Secure, 2, A::CookieName},
    {P::SetCookie, 2, T::Value, 3, A::CookieValue},
    {P::SetCookie, 2, T::EmptyValue, 4, A::None},
    {P::SetCookie, 2, T::Equals, 3, A::None},
    {P::SetCookie, 3, T::Semicolon, 4, A::None},
    {P::SetCookie, 3, T::EmptyValue, 4, A::None},
    {P::SetCookie, 3, T::LineFeed, kEnd, A::End},
    {P::SetCookie, 3, T::AnyOther, 16, A::None},
    {P::SetCookie, 4, T::Word, 14, A::None},
    {P::SetCookie, 4, T::HttpOnly, 3, A::CookieHttpOnly},
    {P::SetCookie, 4, T::DomainParam, 5, A::None},
    {P::SetCookie, 4, T::PathParam, 6, A::None},
    {P::SetCookie, 4, T::MaxAge, 7, A::None},
    {P::SetCookie, 4, T::VersionParam, 8, A::None},
    {P::SetCookie, 4, T::CommentParam, 9, A::None},
    {P::SetCookie, 4, T::ExpiresParam, 10, A::None},
    {P::SetCookie, 4, T::Secure, 12, A::CookieSecure},
    {P::SetCookie, 4, T::Semicolon, 4, A::None},
    {P::SetCookie, 4, T::EmptyValue, 4, A::None},
    {P::SetCookie, 4, T::LineFeed, kEnd, A::End},
    {P::SetCookie, 4, T::AnyOther, 16, A::None},
    {P::SetCookie, 5, T::Word, 15, A::CookieDomain},
    {P::SetCookie, 5, T::Semicolon, 4, A::None},
    {P::SetCookie, 5, T::EmptyValue, 4, A::None},
    {P::SetCookie, 5, T::LineFeed, kEnd, A::End},
    {P::SetCookie, 5, T::AnyOther, 16, A::None},
    {P::SetCookie, 6, T::Word, 15, A::CookiePath},
    {P::SetCookie, 6, T::Semicolon, 4, A::None},
    {P::SetCookie, 6, T::EmptyValue, 4, A::None},
    {P::SetCookie, 6, T::LineFeed, kEnd, A::End},
    {P::SetCookie, 6, T::AnyOther, 16, A::None},
    {P::SetCookie, 7, T::Word, 15, A::CookieMaxAge},
    {P::SetCookie, 7, T::Semicolon, 4, A::None},
    {P::SetCookie, 7, T::EmptyValue, 4, A::None},
    {P::SetCookie, 7, T::LineFeed, kEnd, A::End},
    {P::SetCookie, 7, T::AnyOther, 16, A::None},
    {P::SetCookie, 8, T::Word, 15, A::CookieVersion},
    {P::SetCookie, 8, T::Semicolon, 4, A::None},
    {P::SetCookie, 8, T::EmptyValue, 4, A::None},
    {P::SetCookie, 8, T::LineFeed, kEnd, A::End},
    {P::SetCookie, 8, T::AnyOther, 16, A::None},
    {P::SetCookie, 9, T::Word, 15, A::CookieComment},
    {P::SetCookie, 9, T::Semicolon, 4, A::None},
    {P::SetCookie, 9, T::EmptyValue, 4, A::None},
    {P::SetCookie, 9, T::LineFeed, kEnd, A::End},
    {P::SetCookie, 9, T::AnyOther, 16, A::None},
    {P::SetCookie, 10, T::HttpDate, 15, A::CookieExpires},
    {P::SetCookie, 10, T::Semicolon, 4, A::None},
    {P::SetCookie, 10, T::EmptyValue, 4, A::None},
    {P::SetCookie, 10, T::LineFeed, kEnd, A::End},
    {P::SetCookie, 10, T::AnyOther, 16, A::None},
    {P::SetCookie, 11, T::Word, 3, A::CookieHttpOnly},
    {P::SetCookie, 11, T::Semicolon, 4, A::None},
    {P::SetCookie, 11, T::EmptyValue, 4, A::None},
    {P::SetCookie, 11, T::LineFeed, kEnd, A::End},
    {P::SetCookie, 11, T::AnyOther, 16, A::None},
    {P::SetCookie, 12, T::Word, 3, A::CookieSecure},
    {P::SetCookie, 12, T::Semicolon, 4, A::None},
    {P::SetCookie, 12, T::EmptyValue, 4, A::None},
    {P::SetCookie, 12, T::LineFeed, kEnd, A::End},
    {P::SetCookie, 12, T::AnyOther, 16, A::None},
    {P::SetCookie, 13, T::Word, 3, A::CookieValue},
    {P::SetCookie, 13, T::Semicolon, 4, A::None},
    {P::SetCookie, 13, T::EmptyValue, 4, A::None},
    {P::SetCookie, 13, T::LineFeed, kEnd, A::End},
    {P::SetCookie, 13, T::AnyOther, 16, A::None},
    {P::SetCookie, 14, T::Value, 3, A::None},
    {P::SetCookie, 14, T::EmptyValue, 4, A::None},
    {P::SetCookie, 14, T::Semicolon, 4, A::None},
    {P::SetCookie, 14, T::Equals, 3, A::None},
    {P::SetCookie, 14, T::LineFeed, kEnd, A::End},
    {P::SetCookie, 14, T::AnyOther, 16, A::None},
    {P::SetCookie, 15, T::Semicolon, 4, A::CookieAttributeTaken},
    {P::SetCookie, 15, T::EmptyValue, 4, A::CookieAttributeDropped},
    {P::SetCookie, 15, T::LineFeed, kEnd, A::End},
    {P::SetCookie, 15, T::AnyOther, 16, A::CookieAttributeDropped},
    {P::SetCookie, 16, T::Semicolon, 4, A::None},
    {P::SetCookie, 16, T::EmptyValue, 4, A::None},
    {P::SetCookie, 16, T::LineFeed, kEnd, A::End},
    {P::SetCookie, 16, T::AnyOther, 16, A::None},
    // 1 Content-Length
    {P::ContentLength, 0, T::ContentLength, 1, A::HeaderStart},
    {P::ContentLength, 1, T::Word, 2, A::ContentLengthValue},
    // 2 Connection, Proxy-Connection
    {P::Connection, 0, T::Connection, 1, A::HeaderStart},
    {P::Connection, 1, T::Close, 2, A::ConnectionClose},
    {P::Connection, 1, T::KeepAliveWord, 2, A::ConnectionKeepAlive},
    // 3 Location
    {P::Location, 0, T::Location, 1, A::HeaderStart},
    {P::Location, 1, T::AbsoluteUrl, 2, A::AbsoluteUrl},
    {P::Location, 1, T::Word, 2, A::RelativeUrl},
    {P::Location, 1, T::LooseWord, 2, A::RelativeUrl},
    {P::Location, 1, T::HeaderName, 2, A::ForcedUrl},
    // 4 Content-Type
    {P::ContentType, 0, T::ContentType, 1, A::HeaderStart},
    {P::ContentType, 1, T::Word, 2, A::MediaType},
    {P::ContentType, 2, T::LineFeed, kEnd, A::End},
    {P::ContentType, 2, T::Semicolon, 3, A::None},
    {P::ContentType, 3, T::CharsetParam, 4, A::None},
    {P::ContentType, 3, T::BoundaryParam, 5, A::None},
    {P::ContentType, 3, T::StartParam, 6, A::None},
    {P::ContentType, 3, T::TypeParam, 7, A::None},
    {P::ContentType, 3, T::StartInfoParam, 8, A::None},
    {P::ContentType, 4, T::Word, 2, A::Charset},
    {P::ContentType, 5, T::Word, 2, A::Boundary},
    {P::ContentType, 6, T::Word, 2, A::MultipartStart},
    {P::ContentType, 7, T::Word, 2, A::MultipartType},
    {P::ContentType, 8, T::Word, 2, A::MultipartStartInfo},
    // 5 Content-Disposition (state 5, where a parameter's value leads, goes on
    // at ";" like state 4)
    {P::ContentDisposition, 0, T::ContentDisposition, 1, A::HeaderStart},
    {P::ContentDisposition, 1, T::Word, 2, A::DispositionType},
    {P::ContentDisposition, 2, T::Equals, 3, A::None},
    {P::ContentDisposition, 2, T::Value, 5, A::DispositionParam},
    {P::ContentDisposition, 2, T::Semicolon, 1, A::None},
    {P::ContentDisposition, 3, T::Word, 5, A::DispositionParam},
    {P::ContentDisposition, 4, T::Semicolon, 1, A::None},
    {P::ContentDisposition, 5, T::Semicolon, 1, A::None},
    // 6 Transfer-Encoding
    {P::TransferEncoding, 0, T::TransferEncoding, 1, A::HeaderStart},
    {P::TransferEncoding, 1, T::Chunked, 2, A::Chunked},
    {P::TransferEncoding, 1, T::Word, 2, A::TransferEncodingOther},
    // 7 Last-Modified
    {P::LastModified, 0, T::LastModified, 1, A::HeaderStart},
    {P::LastModified, 1, T::HttpDate, 2, A::DateValue},
    // 8 Content-Location
    {P::ContentLocation, 0, T::ContentLocation, 1, A::HeaderStart},
    {P::ContentLocation, 1, T::AbsoluteUrl, 2, A::ContentLocationAbsolute},
    {P::ContentLocation, 1, T::Word, 2, A::ContentLocationRelative},
    // 9 Date
    {P::Date, 0, T::Date, 1, A::HeaderStart},
    {P::Date, 1, T::HttpDate, 2, A::DateValue},
    // 10 WWW-Authenticate, Proxy-Authenticate
    {P::Authenticate, 0, T::Authenticate, 1, A::HeaderStart},
    {P::Authenticate, 1, T::Word, 2, A::AuthScheme},
    {P::Authenticate, 2, T::DomainParam, 3, A::None},
    {P::Authenticate, 2, T::NonceParam, 4, A::None},
    {P::Authenticate, 2, T::OpaqueParam, 5, A::None},
    {P::Authenticate, 2, T::StaleParam, 6, A::None},
    {P::Authenticate, 2, T::AlgorithmParam, 7, A::None},
    {P::Authenticate, 2, T::QopParam, 8, A::None},
    {P::Authenticate, 2, T::QopOptionsParam, 9, A::None},
    {P::Authenticate, 2, T::RealmParam, 10, A::None},
    {P::Authenticate, 2, T::AuthStatusParam, 11, A::None},
    {P::Authenticate, 2, T::CharsetParam, 12, A::None},
    {P::Authenticate, 2, T::Word, 13, A::AuthNonce},
    {P::Authenticate, 2, T::LineFeed, kEnd, A::End},
    {P::Authenticate, 3, T::Word, 13, A::AuthDomain},
    {P::Authenticate, 4, T::Word, 13, A::AuthNonce},
    {P::Authenticate, 5, T::Word, 13, A::AuthOpaque},
    {P::Authenticate, 6, T::Word, 13, A::AuthStale},
    {P::Authenticate, 7, T::Word, 13, A::AuthAlgorithm},
    {P::Authenticate, 8, T::Word, 13, A::AuthQop},
    {P::Authenticate, 9, T::Word, 13, A::AuthQop},
    {P::Authenticate, 10, T::Word, 13, A::AuthRealm},
    {P::Authenticate, 11, T::Word, 13, A::AuthStatus},
    {P::Authenticate, 12, T::Word, 13, A::Charset},
    {P::Authenticate, 13, T::Comma, 2, A::None},
    // 11 Cache-Control
    {P::CacheControl, 0, T::CacheControl, 1, A::HeaderStart},
    {P::CacheControl, 1, T::PublicWord, 7, A::PublicCache},
    {P::CacheControl, 1, T::NoCache, 2, A::None},
    {P::CacheControl, 1, T::Private, 5, A::None},
    {P::CacheControl, 1, T::MaxAge, 4, A::None},
    {P::CacheControl, 1, T::MustRevalidate, 7, A::MustRevalidate},
    {P::CacheControl, 1, T::NoStore, 7, A::NoStore},
    {P::CacheControl, 1, T::Word, 8, A::CacheExtension},
    {P::CacheControl, 1, T::NoTransform, 7, A::NoTransform},
    {P::CacheControl, 2, T::Equals, 3, A::None},
    {P::CacheControl, 2, T::Value, 7, A::NoCacheFields},
    {P::CacheControl, 2, T::LineFeed, kEnd, A::NoCache},
    {P::CacheControl, 2, T::Comma, 1, A::NoCache},
    {P::CacheControl, 3, T::Word, 7, A::NoCacheFields},
    {P::CacheControl, 4, T::Word, 7, A::MaxAge},
    {P::CacheControl, 5, T::Equals, 6, A::None},
    {P::CacheControl, 5, T::Value, 7, A::PrivateFields},
    {P::CacheControl, 5, T::LineFeed, kEnd, A::Private},
    {P::CacheControl, 5, T::Comma, 1, A::Private},
    {P::CacheControl, 6, T::Word, 8, A::PrivateFields},
    {P::CacheControl, 7, T::Comma, 1, A::None},
    {P::CacheControl, 7, T::LineFeed, kEnd, A::End},
    // 12 Expires
    {P::Expires, 0, T::Expires, 1, A::HeaderStart},
    {P::Expires, 1, T::HttpDate, 2, A::DateValue},
    {P::Expires, 1, T::Word, 2, A::ExpiresSeconds},
    // 13 Pragma
    {P::Pragma, 0, T::Pragma, 1, A::HeaderStart},
    {P::Pragma, 1, T::NoCache, 2, A::PragmaNoCache},
    {P::Pragma, 1, T::Word, 2, A::PragmaOther},
    // 14 Content-Encoding, Content-Coding
    {P::ContentEncoding, 0, T::ContentEncoding, 1, A::HeaderStart},
    {P::ContentEncoding, 1, T::Gzip, 2, A::Gzip},
    {P::ContentEncoding, 1, T::Compress, 2, A::Compress},
    {P::ContentEncoding, 1, T::Deflate, 2, A::Deflate},
    // 15 Content-Range
    {P::ContentRange, 0, T::ContentRange, 1, A::HeaderStart},
    {P::ContentRange, 1, T::Word, 2, A::ContentRangeUnit},
    {P::ContentRange, 2, T::Word, 3, A::ContentRangeSpec},
    // 16 Age
    {P::Age, 0, T::Age, 1, A::HeaderStart},
    {P::Age, 1, T::Word, 2, A::AgeValue},
    // 17 ETag
    {P::ETag, 0, T::ETag, 1, A::HeaderStart},
    {P::ETag, 1, T::WeakPrefix, 2, A::ETagWeak},
    {P::ETag, 1, T::Word, 3, A::ETagValue},
    {P::ETag, 2, T::Word, 2, A::ETagValue},
    // 18 Keep-Alive
    {P::KeepAlive, 0, T::KeepAlive, 1, A::HeaderStart},
    {P::KeepAlive, 1, T::TimeoutParam, 2, A::None},
    {P::KeepAlive, 1, T::MaxParam, 3, A::None},
    {P::KeepAlive, 2, T::Word, 4, A::KeepAliveTimeout},
    {P::KeepAlive, 3, T::Word, 4, A::KeepAliveMax},
    {P::KeepAlive, 4, T::Comma, 1, A::None},
    // 19 Content-ID
    {P::ContentId, 0, T::ContentId, 1, A::HeaderStart},
    {P::ContentId, 1, T::Word, 2, A::ContentIdValue},
    // 20 Content-Transfer-Encoding
    {P::ContentTransferEncoding, 0, T::ContentTransferEncoding, 1, A::HeaderStart},
    {P::ContentTransferEncoding, 1, T::Base64, 2, A::Base64},
    {P::ContentTransferEncoding, 1, T::QuotedPrintable, 2, A::QuotedPrintable},
    {P::ContentTransferEncoding, 1, T::EightBit, 2, A::EightBit},
    {P::ContentTransferEncoding, 1, T::SevenBit, 2, A::SevenBit},
    {P::ContentTransferEncoding, 1, T::Binary, 2, A::Binary},
    {P::ContentTransferEncoding, 1, T::Word, 2, A::ContentTransferOther},
    // 21 Content-Description
    {P::ContentDescription, 0, T::ContentDescription, 1, A::HeaderStart},
    {P::ContentDescription, 1, T::ContentDescription, 1, A::HeaderStart},
    // 22 Content-Eternity, S-Cache
    {P::ContentEternity, 0, T::ContentEternity, 1, A::HeaderStart},
    {P::ContentEternity, 1, T::Word, 2, A::EternityValue},
    {P::ContentEternity, 2, T::Semicolon, 3, A::None},
    {P::ContentEternity, 3, T::GroupParam, 4, A::None},
    {P::ContentEternity, 4, T::Word, 5, A::CacheGroup},
    {P::ContentEternity, 5, T::Semicolon, 6, A::None},
    {P::ContentEternity, 6, T::EGroupParam, 7, A::None},
    {P::ContentEternity, 7, T::Word, 8, A::GroupStamp},
    // 23 X-WAP-Authenticate
    {P::WapAuthenticate, 0, T::WapAuthenticate, 1, A::HeaderStart},
    {P::WapAuthenticate, 1, T::Word, 2, A::AuthScheme},
    {P::WapAuthenticate, 2, T::DomainParam, 3, A::None},
    {P::WapAuthenticate, 2, T::NonceParam, 4, A::None},
    {P::WapAuthenticate, 2, T::OpaqueParam, 5, A::None},
    {P::WapAuthenticate, 2, T::StaleParam, 6, A::None},
    {P::WapAuthenticate, 2, T::AlgorithmParam, 7, A::None},
    {P::WapAuthenticate, 2, T::QopParam, 8, A::None},
    {P::WapAuthenticate, 2, T::QopOptionsParam, 9, A::None},
    {P::WapAuthenticate, 2, T::RealmParam, 10, A::None},
    {P::WapAuthenticate, 2, T::AuthStatusParam, 11, A::None},
    {P::WapAuthenticate, 2, T::CharsetParam, 12, A::None},
    {P::WapAuthenticate, 2, T::Word, 13, A::AuthNonce},
    {P::WapAuthenticate, 2, T::LineFeed, kEnd, A::End},
    {P::WapAuthenticate, 3, T::Word, 13, A::AuthDomain},
    {P::WapAuthenticate, 4, T::Word, 13, A::AuthNonce},
    {P::WapAuthenticate, 5, T::Word, 13, A::AuthOpaque},
    {P::WapAuthenticate, 6, T::Word, 13, A::AuthStale},
    {P::WapAuthenticate, 7, T::Word, 13, A::AuthAlgorithm},
    {P::WapAuthenticate, 8, T::Word, 13, A::AuthQop},
    {P::WapAuthenticate, 9, T::Word, 12, A::AuthQopList},
    {P::WapAuthenticate, 10, T::Word, 13, A::AuthRealm},
    {P::WapAuthenticate, 11, T::Word, 13, A::AuthStatus},
    {P::WapAuthenticate, 12, T::Comma, 2, A::None},
    {P::WapAuthenticate, 13, T::Comma, 2, A::None},
    // 24 X-WAP-Push-OTA
    {P::WapPushOta, 0, T::WapPushOta, 1, A::HeaderStart},
    {P::WapPushOta, 1, T::Word, 2, A::PushOtaVersion},
    // 25 Authorization
    {P::Authorization, 0, T::Authorization, 1, A::HeaderStart},
    {P::Authorization, 1, T::Word, 2, A::AuthScheme},
    {P::Authorization, 2, T::DomainParam, 3, A::None},
    {P::Authorization, 2, T::NonceParam, 4, A::None},
    {P::Authorization, 2, T::OpaqueParam, 5, A::None},
    {P::Authorization, 2, T::StaleParam, 6, A::None},
    {P::Authorization, 2, T::AlgorithmParam, 7, A::None},
    {P::Authorization, 2, T::QopParam, 8, A::None},
    {P::Authorization, 2, T::QopOptionsParam, 9, A::None},
    {P::Authorization, 2, T::RealmParam, 10, A::None},
    {P::Authorization, 2, T::AuthStatusParam, 11, A::None},
    {P::Authorization, 2, T::CharsetParam, 12, A::None},
    {P::Authorization, 2, T::UsernameParam, 14, A::None},
    {P::Authorization, 2, T::NcParam, 15, A::None},
    {P::Authorization, 2, T::CnonceParam, 16, A::None},
    {P::Authorization, 2, T::ResponseParam, 17, A::None},
    {P::Authorization, 2, T::UriParam, 18, A::None},
    {P::Authorization, 2, T::Word, 13, A::AuthParam},
    {P::Authorization, 2, T::LineFeed, kEnd, A::End},
    {P::Authorization, 3, T::Word, 13, A::AuthDomain},
    {P::Authorization, 4, T::Word, 13, A::AuthNonce},
    {P::Authorization, 5, T::Word, 13, A::AuthOpaque},
    {P::Authorization, 6, T::Word, 13, A::AuthStale},
    {P::Authorization, 7, T::Word, 13, A::AuthAlgorithm},
    {P::Authorization, 8, T::Word, 13, A::AuthQop},
    {P::Authorization, 9, T::Word, 13, A::AuthQop},
    {P::Authorization, 10, T::Word, 13, A::AuthRealm},
    {P::Authorization, 11, T::Word, 13, A::AuthStatus},
    {P::Authorization, 12, T::Word, 13, A::Charset},
    {P::Authorization, 13, T::Comma, 2, A::None},
    {P::Authorization, 14, T::Word, 13, A::AuthUsername},
    {P::Authorization, 15, T::Word, 13, A::AuthNc},
    {P::Authorization, 16, T::Word, 13, A::AuthCnonce},
    {P::Authorization, 17, T::Word, 13, A::AuthResponse},
    {P::Authorization, 18, T::Word, 13, A::AuthUri},
    // 26 X-WAP-Application-Id
    {P::WapApplicationId, 0, T::WapApplicationId, 1, A::HeaderStart},
    {P::WapApplicationId, 1, T::HeaderName, 2, A::ApplicationId},
    // 27 Content-Base
    {P::ContentBase, 0, T::ContentBase, 1, A::HeaderStart},
    {P::ContentBase, 1, T::AbsoluteUrl, 2, A::ContentBaseValue},
    // 28 Callback-Number
    {P::CallbackNumber, 0, T::CallbackNumber, 1, A::HeaderStart},
    {P::CallbackNumber, 1, T::Word, 2, A::CallbackNumberValue},
    // 29 Report-Spam
    {P::ReportSpam, 0, T::ReportSpam, 1, A::HeaderStart},
    {P::ReportSpam, 1, T::Word, 2, A::ReportSpamValue},
    // 30 Refresh
    {P::Refresh, 0, T::Refresh, 1, A::HeaderStart},
    {P::Refresh, 1, T::Word, 2, A::RefreshDelay},
    {P::Refresh, 2, T::Semicolon, 3, A::None},
    {P::Refresh, 3, T::AbsoluteUrl, 5, A::AbsoluteUrl},
    {P::Refresh, 3, T::Word, 3, A::RelativeUrl},
    {P::Refresh, 3, T::UrlWord, 4, A::None},
    {P::Refresh, 4, T::Value, 5, A::RelativeUrl},
    // 31 CSeq
    {P::CSeq, 0, T::CSeq, 1, A::HeaderStart},
    {P::CSeq, 1, T::Word, 2, A::CSeqValue},
    // 32 Transport
    {P::Transport, 0, T::Transport, 1, A::HeaderStart},
    {P::Transport, 1, T::RtpProfile, 2, A::TransportProfile},
    {P::Transport, 1, T::ClientPort, 3, A::None},
    {P::Transport, 1, T::ServerPort, 4, A::None},
    {P::Transport, 1, T::Source, 5, A::None},
    {P::Transport, 1, T::Word, 2, A::None},
    {P::Transport, 2, T::Semicolon, 1, A::None},
    {P::Transport, 3, T::Value, 2, A::ClientPort},
    {P::Transport, 4, T::Value, 2, A::ServerPort},
    {P::Transport, 5, T::Value, 2, A::Source},
    // 33 Session
    {P::Session, 0, T::Session, 1, A::HeaderStart},
    {P::Session, 1, T::Word, 2, A::SessionValue},
    // 34 RTP-Info
    {P::RtpInfo, 0, T::RtpInfo, 1, A::HeaderStart},
    {P::RtpInfo, 1, T::Word, 2, A::RtpInfoName},
    {P::RtpInfo, 1, T::UrlWord, 2, A::RtpInfoName},
    {P::RtpInfo, 1, T::AbsoluteUrl, 2, A::RtpInfoName},
    {P::RtpInfo, 2, T::Semicolon, 1, A::None},
    {P::RtpInfo, 2, T::Comma, 1, A::None},
    {P::RtpInfo, 2, T::Value, 2, A::RtpInfoValue},
    // 35 Range
    {P::Range, 0, T::Range, 1, A::HeaderStart},
    {P::Range, 1, T::Word, 2, A::RangeUnit},
    {P::Range, 2, T::Value, 2, A::RangeValue},
    {P::Range, 2, T::Semicolon, 1, A::None},
    // 36 Public
    {P::Public, 0, T::Public, 1, A::HeaderStart},
    {P::Public, 1, T::Blank, 1, A::None},
    {P::Public, 1, T::Colon, 2, A::None},
    {P::Public, 1, T::Comma, 2, A::None},
    {P::Public, 1, T::Word, 1, A::PublicMethod},
    {P::Public, 2, T::Word, 1, A::PublicMethod},
    // 37 any other header line
    {P::Other, 0, T::HeaderName, 1, A::HeaderStart},
};

// Room for the states of one production. Authorization needs the most at present, 19 (states 0 to
// 18). A row that goes beyond the limit makes GatherProduction return 0 and the build fail.
constexpr int kMaxStates = 24;
// Room for the transitions of one state, one of them kept for the added line feed, so a state may
// list 23 rows. The fullest is state 2 of Authorization with 17.
constexpr int kMaxTriples = 24;

// The rows come production by production in list order, each production's
// rows by state in ascending order.
constexpr bool RowsInOrder() {
  // Compares each row with the one before it, so the loop starts at 1. As a constexpr function
  // used in a static_assert it costs nothing at run time, and a misplaced row stops the
  // compilation.
  for (size_t i = 1; i < sizeof kResponseRows / sizeof kResponseRows[0]; ++i) {
    const GrammarRow& a = kResponseRows[i - 1];
    const GrammarRow& b = kResponseRows[i];
    if (b.production < a.production) return false;
    // Equal states may follow each other, since a state usually has several rows, but going back
    // to a lower state within a production is refused.
    if (b.production == a.production && b.state < a.state) return false;
    // Production numbers may rise only by one. A jump from 4 to 6 would leave production 5 without
    // rows, and nw_BuildGrammar, which asks for each number in turn, would fail at run time.
    if (b.production > a.production && int32_t(b.production) != int32_t(a.production) + 1) return false;
  }
  // With the first and last production fixed here and no gaps in between, each production from
  // SetCookie to Other is sure to have rows.
  return kResponseRows[0].production == P::SetCookie &&
         kResponseRows[sizeof kResponseRows / sizeof kResponseRows[0] - 1].production == P::Other;
}
// GatherProduction relies on this order: it reads the rows once from front to back and stops at
// the first row of another production, so rows of one header placed in two separate groups would
// be lost.
static_assert(RowsInOrder(), "response grammar rows out of order");

// Working copy of one state while its production is gathered. Resetting count is enough to reuse
// it, because the triples are read only up to count.
struct ParsedState {
  // Each triple is token, next state and action, in the byte order that the finished table uses.
  uint8_t triples[kMaxTriples][3];
  int count = 0;
};

// Gathers one production's rows (from *row on; *row moves past them) into
// its states; the number of states (0 on a fault).
int GatherProduction(P production, size_t* row, ParsedState* states) {
  constexpr size_t kRows = sizeof kResponseRows / sizeof kResponseRows[0];
  int count = 0;
  // The cursor belongs to the caller and ends on the first row of the next production, so calls
  // made in production order cover the whole list in one pass.
  for (; *row < kRows && kResponseRows[*row].production == production; ++*row) {
    const GrammarRow& r = kResponseRows[*row];
    if (r.state >= kMaxStates) return 0;
    // count is one more than the highest state number seen, so state 4 makes it at least 5.
    if (r.state + 1 > count) count = r.state + 1;
    ParsedState& st = states[r.state];
    // Stops one short of the array's size because the loop at the end may add a line feed triple
    // without testing for room.
    if (st.count >= kMaxTriples - 1) return 0;
    uint8_t* t = st.triples[st.count++];
    t[0] = uint8_t(r.token);
    t[1] = r.next;
    t[2] = uint8_t(r.action);
    // A state that is only led to must be counted as well. Content-Length has rows for states 0
    // and 1, and the second leads to 2, so count becomes 3 and state 2 exists although it has no
    // row.
    if (r.next != kEnd && r.next + 1 > count) count = r.next + 1;
  }
  // The test on r.state does not cover r.next, which may name a state beyond the array. Without
  // this check the loop below would go past the end of states.
  if (count > kMaxStates) return 0;
  // LF ends the header in every state after the entry that does not say
  // otherwise.
  for (int s = 1; s < count; ++s) {
    bool hasLf = false;
    // A state with its own line feed row keeps it, because ending there can mean something: in
    // state 2 of Cache-Control it reports NoCache in place of End.
    for (int i = 0; i < states[s].count; ++i) hasLf |= states[s].triples[i][0] == uint8_t(T::LineFeed);
    if (!hasLf) {
      // Added behind the state's own rows. A state that has a T::AnyOther row must therefore list
      // its line feed itself, ahead of that row, as the Set-Cookie states do; one added here would
      // come too late to be tried.
      uint8_t* t = states[s].triples[states[s].count++];
      t[0] = uint8_t(T::LineFeed);
      t[1] = kEnd;
      t[2] = uint8_t(A::End);
    }
  }
  // Also 0 when the cursor was not on a row of this production, which the caller treats like any
  // other fault.
  return count;
}

// The tables: one block of state bytes, one array of state pointers, one
// record of production lists (response 38 + end, Set-Cookie 1 + end, date
// 1 + end).
constexpr int kListWords = NW_RESPONSE_PRODUCTIONS + 1 + 2 + 2;
// The transitions of all states, one state after another: three bytes for each transition, then a
// zero byte.
uint8_t* g_stateBytes = nullptr;
// One pointer into g_stateBytes for each state, with the states of a production side by side, so a
// row's next value works as an index from the production's first pointer.
nwGrammarState* g_statePointers = nullptr;
// The lists handed out by the getters, each closed by a null entry. It also shows whether the
// grammar is built: nw_BuildGrammar and the getters test this pointer alone.
nwGrammarProduction* g_lists = nullptr;

}  // namespace

// ---------------------------------------------------------------- the tables

bool nw_BuildGrammar() {
  // Calling again after a success does nothing and reports true. The getters return null until a
  // build has succeeded, so this has to run before they are used.
  if (g_lists) return true;
  // Each production is gathered into the states below twice: once to size
  // the tables, once to fill them (a few kilobytes on the stack in place of
  // every production's states on the heap at once).
  ParsedState parsed[kMaxStates];
  // State counts from the sizing pass, used again by the filling pass.
  int counts[NW_RESPONSE_PRODUCTIONS];
  size_t bytes = 0;
  int states = 0;
  size_t row = 0;
  for (int i = 0; i < NW_RESPONSE_PRODUCTIONS; ++i) {
    // GatherProduction appends to what it finds, so the counts left by the previous production
    // have to go first.
    for (ParsedState& st : parsed) st.count = 0;
    counts[i] = GatherProduction(P(i), &row, parsed);
    // Nothing has been allocated at this point, so there is nothing to release.
    if (counts[i] == 0) return false;
    states += counts[i];
    // Three bytes for each transition and one for the closing zero. Content-Length has states with
    // 1, 2 and 1 transitions, line feeds included, which makes 4 + 7 + 4 = 15 bytes and 3 state
    // pointers.
    for (int s = 0; s < counts[i]; ++s) bytes += size_t(parsed[s].count) * 3 + 1;
  }
  g_stateBytes = static_cast<uint8_t*>(fw_AllocZero(bytes));
  g_statePointers = static_cast<nwGrammarState*>(fw_AllocZero(sizeof(nwGrammarState) * size_t(states)));
  g_lists = static_cast<nwGrammarProduction*>(fw_AllocZero(sizeof(nwGrammarProduction) * kListWords));
  if (!g_stateBytes || !g_statePointers || !g_lists) {
    // One or two of the blocks may have been allocated. Releasing them also resets the pointers,
    // so a later call starts from the beginning and does not take a half-made grammar for a
    // finished one.
    nw_FreeGrammar();
    return false;
  }
  uint8_t* out = g_stateBytes;
  nwGrammarState* pointer = g_statePointers;
  // The sizing pass left the cursor behind the last row; the filling pass has to begin at the
  // first one again.
  row = 0;
  for (int i = 0; i < NW_RESPONSE_PRODUCTIONS; ++i) {
    for (ParsedState& st : parsed) st.count = 0;
    // The result is not needed: the same rows gave counts[i] in the first pass. Both passes must
    // gather in the same way, or the bytes written would not match the size allocated.
    GatherProduction(P(i), &row, parsed);
    // Stored before the states are added, so it points at the entry state; state n of the
    // production is n pointers further on.
    g_lists[i] = pointer;
    for (int s = 0; s < counts[i]; ++s) {
      const ParsedState& st = parsed[s];
      *pointer++ = out;
      // The transitions keep the order of their rows, because they are tried in that order, and a
      // zero byte then closes the state.
      for (int t = 0; t < st.count; ++t) {
        *out++ = st.triples[t][0];
        *out++ = st.triples[t][1];
        *out++ = st.triples[t][2];
      }
      *out++ = 0;
    }
  }
  // Closes the response list before the entry table is built from it.
  g_lists[NW_RESPONSE_PRODUCTIONS] = nullptr;
  static_assert(NW_RESPONSE_PRODUCTIONS <= 255, "a byte numbers the productions of the entry table");
  nw_BuildGrammarEntryTable(g_lists, g_responseEntries);
  // A list with Set-Cookie alone, sharing the states of the full grammar. With 38 productions the
  // null above is entry 38, this list takes 39 and 40 and the date list 41 and 42, which uses up
  // the 43 entries of kListWords.
  g_lists[NW_RESPONSE_PRODUCTIONS + 1] = g_lists[int32_t(P::SetCookie)];
  g_lists[NW_RESPONSE_PRODUCTIONS + 2] = nullptr;
  // Borrowed from the date parser's own grammar: only the pointer is stored, and nw_FreeGrammar
  // does not release what it points to.
  g_lists[NW_RESPONSE_PRODUCTIONS + 3] = nw_GetDateGrammar()[0];
  g_lists[NW_RESPONSE_PRODUCTIONS + 4] = nullptr;
  return true;
}

// Releases the three blocks and returns to the unbuilt state, so nw_BuildGrammar can run again.
// Lists obtained from the getters earlier point into these blocks and must not be used afterwards.
void nw_FreeGrammar() {
  fw_Free(g_lists);
  fw_Free(g_statePointers);
  fw_Free(g_stateBytes);
  // Clearing this pointer makes the getters return null again; left set, it would make the next
  // nw_BuildGrammar report success with freed tables.
  g_lists = nullptr;
  g_statePointers = nullptr;
  g_stateBytes = nullptr;
  std::memset(g_responseEntries, 0, sizeof g_responseEntries);
}

const nwGrammarProduction* nw_GetResponseGrammar() { return g_lists; }
// Tied to g_lists so that the entry table and the grammar it was built from are either both
// available or both null.
const uint8_t* nw_GetResponseGrammarEntries() { return g_lists ? g_responseEntries : nullptr; }
const nwGrammarProduction* nw_GetSetCookieGrammar() {
  // Skips the productions and their closing null to reach the Set-Cookie list, which has its own
  // null after it. The offset must match the position written in nw_BuildGrammar.
  return g_lists ? g_lists + NW_RESPONSE_PRODUCTIONS + 1 : nullptr;
}
const nwGrammarProduction* nw_GetHttpDateGrammar() {
  // Two entries after the start of the Set-Cookie list, past its production and its null.
  return g_lists ? g_lists + NW_RESPONSE_PRODUCTIONS + 3 : nullptr;
}
