// The response header parser and its grammar tables (see nwResponseParser.h).
#include "network/http/wire/nwResponseParser.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>

#include "framework/fwMemory.h"
#include "framework/fwObject.h"
#include "framework/fwWrappers.h"
#include "framework/ids/fwResultCodes.h"
#include "framework/ids/mwClassIds.h"
#include "middleware/services/mwSettingsStore.h"
#include "network/auth/nwCookieStore.h"
#include "network/cache/nwCacheIndex.h"
#include "network/http/wire/nwDateParser.h"
#include "network/http/transport/nwHostRuleList.h"
#include "network/http/wire/nwMediaTypeClassifier.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/nwRequestInfoHolder.h"
#include "network/http/wire/nwTextUtil.h"
#include "network/http/url/nwUrlText.h"

namespace {

// ------------------------------------------------------------------ grammar
using P = nwProduction;
using T = nwToken;
using A = nwAction;

// Next state that ends the production.
constexpr uint8_t kEnd = NW_GRAMMAR_END;

// One transition of a production: in `state`, `token` leads to `next` and
// reports `action`.
struct GrammarRow {
  P production;
  uint8_t state;
  T token;
  uint8_t next;
  A action;
};

// The response-header grammar, production by production and state by state
// (state 0 is the entry state; a state's transitions are tried in the order
// given). Every state after the entry state that has no LineFeed row gets
// {LineFeed, kEnd, End}: a line feed ends the header.
constexpr GrammarRow kResponseRows[] = {
    // 0 Set-Cookie, Set-Cookie2
    // An attribute that cannot be read (no value where one belongs, a flag
    // it does not know) is passed over at its ";" and the next one read.
    {P::SetCookie, 0, T::SetCookie, 1, A::HeaderStart},
    {P::SetCookie, 1, T::Word, 2, A::CookieName},
    {P::SetCookie, 1, T::UsernameParam, 13, A::CookieName},
    {P::SetCookie, 1, T::Secure, 2, A::CookieName},
    {P::SetCookie, 2, T::Value, 3, A::CookieValue},
    {P::SetCookie, 2, T::EmptyValue, 4, A::None},
    {P::SetCookie, 2, T::Equals, 3, A::None},
    {P::SetCookie, 3, T::Semicolon, 4, A::None},
    {P::SetCookie, 3, T::LineFeed, kEnd, A::End},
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
    {P::SetCookie, 4, T::LineFeed, kEnd, A::End},
    {P::SetCookie, 5, T::Word, 3, A::CookieDomain},
    {P::SetCookie, 5, T::Semicolon, 4, A::None},
    {P::SetCookie, 6, T::Word, 3, A::CookiePath},
    {P::SetCookie, 6, T::Semicolon, 4, A::None},
    {P::SetCookie, 7, T::Word, 3, A::CookieMaxAge},
    {P::SetCookie, 7, T::Semicolon, 4, A::None},
    {P::SetCookie, 8, T::Word, 3, A::CookieVersion},
    {P::SetCookie, 8, T::Semicolon, 4, A::None},
    {P::SetCookie, 9, T::Word, 3, A::CookieComment},
    {P::SetCookie, 9, T::Semicolon, 4, A::None},
    {P::SetCookie, 10, T::HttpDate, 3, A::CookieExpires},
    {P::SetCookie, 10, T::Semicolon, 4, A::None},
    {P::SetCookie, 11, T::Word, 3, A::CookieHttpOnly},
    {P::SetCookie, 11, T::Semicolon, 4, A::None},
    {P::SetCookie, 12, T::Word, 3, A::CookieSecure},
    {P::SetCookie, 12, T::Semicolon, 4, A::None},
    {P::SetCookie, 13, T::Word, 3, A::CookieValue},
    {P::SetCookie, 13, T::Semicolon, 4, A::None},
    {P::SetCookie, 13, T::LineFeed, kEnd, A::End},
    {P::SetCookie, 14, T::Value, 3, A::None},
    {P::SetCookie, 14, T::EmptyValue, 4, A::None},
    {P::SetCookie, 14, T::Semicolon, 4, A::None},
    {P::SetCookie, 14, T::Equals, 3, A::None},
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

constexpr int kMaxStates = 24;
constexpr int kMaxTriples = 24;

// The rows come production by production in list order, each production's
// rows by state in ascending order.
constexpr bool RowsInOrder() {
  for (size_t i = 1; i < sizeof kResponseRows / sizeof kResponseRows[0]; ++i) {
    const GrammarRow& a = kResponseRows[i - 1];
    const GrammarRow& b = kResponseRows[i];
    if (b.production < a.production) return false;
    if (b.production == a.production && b.state < a.state) return false;
    if (b.production > a.production && int32_t(b.production) != int32_t(a.production) + 1) return false;
  }
  return kResponseRows[0].production == P::SetCookie &&
         kResponseRows[sizeof kResponseRows / sizeof kResponseRows[0] - 1].production == P::Other;
}
static_assert(RowsInOrder(), "response grammar rows out of order");

struct ParsedState {
  uint8_t triples[kMaxTriples][3];
  int count = 0;
};

// Gathers one production's rows (from *row on; *row moves past them) into
// its states; the number of states (0 on a fault).
int GatherProduction(P production, size_t* row, ParsedState* states) {
  constexpr size_t kRows = sizeof kResponseRows / sizeof kResponseRows[0];
  int count = 0;
  for (; *row < kRows && kResponseRows[*row].production == production; ++*row) {
    const GrammarRow& r = kResponseRows[*row];
    if (r.state >= kMaxStates) return 0;
    if (r.state + 1 > count) count = r.state + 1;
    ParsedState& st = states[r.state];
    if (st.count >= kMaxTriples - 1) return 0;
    uint8_t* t = st.triples[st.count++];
    t[0] = uint8_t(r.token);
    t[1] = r.next;
    t[2] = uint8_t(r.action);
    if (r.next != kEnd && r.next + 1 > count) count = r.next + 1;
  }
  if (count > kMaxStates) return 0;
  // LF ends the header in every state after the entry that does not say
  // otherwise.
  for (int s = 1; s < count; ++s) {
    bool hasLf = false;
    for (int i = 0; i < states[s].count; ++i) hasLf |= states[s].triples[i][0] == uint8_t(T::LineFeed);
    if (!hasLf) {
      uint8_t* t = states[s].triples[states[s].count++];
      t[0] = uint8_t(T::LineFeed);
      t[1] = kEnd;
      t[2] = uint8_t(A::End);
    }
  }
  return count;
}

// The tables: one block of state bytes, one array of state pointers, one
// record of production lists (response 38 + end, Set-Cookie 1 + end, date
// 1 + end).
constexpr int kListWords = NW_RESPONSE_PRODUCTIONS + 1 + 2 + 2;
uint8_t* g_stateBytes = nullptr;
// Tokens that begin a production of the response list: any other token met
// while no production is active is passed over without a grammar step.
bool g_startsProduction[256] = {};
nwGrammarState* g_statePointers = nullptr;
nwGrammarProduction* g_lists = nullptr;

// ------------------------------------------------------------ small helpers
int32_t Decimal(const char* text) {
  if (!text) return 0;
  while (*text == ' ' || *text == '\t') ++text;
  bool negative = false;
  if (*text == '-' || *text == '+') negative = *text++ == '-';
  uint32_t v = 0;
  for (; *text >= '0' && *text <= '9'; ++text) v = v * 10 + uint32_t(*text - '0');
  return negative ? -int32_t(v) : int32_t(v);
}

// A Keep-Alive timeout in seconds as milliseconds, computed wide and
// clamped to what the field holds (negative values count as 0).
int32_t TimeoutMs(const char* text) {
  if (!text) return 0;
  while (*text == ' ' || *text == '\t') ++text;
  if (*text == '-') return 0;
  if (*text == '+') ++text;
  int64_t seconds = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    seconds = seconds * 10 + (*text - '0');
    if (seconds > INT32_MAX / 1000) return INT32_MAX;
  }
  return int32_t(seconds * 1000);
}

uint32_t Now() {
  uint32_t now = 0;
  fw_GetCurrentTime(&now);
  return now;
}

void LowerInPlace(char* text) {
  for (; text && *text; ++text)
    if (*text >= 'A' && *text <= 'Z') *text = char(*text + ('a' - 'A'));
}

// "HTTP_SETTING" values; `fallback` when the store or the key cannot be read.
template <typename T>
T ReadHttpSetting(const char* key, uint32_t type, T fallback) {
  fwRef holder;
  if (!fw_CreateInstance(&holder, CLSID_SETTINGS_STORE) || !holder) return fallback;
  ISettingsStore* store = holder.As<ISettingsStore>();
  if (!store) return fallback;
  mwSettingsEntry* entry = nullptr;
  if (!fw_Succeeded(store->Find("HTTP_SETTING", key, &entry)) || !entry) return fallback;
  T value = fallback;
  uint32_t size = sizeof(T);
  if (!fw_Succeeded(store->Read(entry, type, &value, &size))) return fallback;
  return value;
}

void DestroyCookie(nwCookieFields* record) { delete record; }

}  // namespace

// ---------------------------------------------------------------- the tables

bool nw_BuildGrammar() {
  if (g_lists) return true;
  ParsedState* parsed = new (std::nothrow) ParsedState[NW_RESPONSE_PRODUCTIONS * kMaxStates];
  if (!parsed) return false;
  int counts[NW_RESPONSE_PRODUCTIONS];
  size_t bytes = 0;
  int states = 0;
  size_t row = 0;
  for (int i = 0; i < NW_RESPONSE_PRODUCTIONS; ++i) {
    counts[i] = GatherProduction(P(i), &row, parsed + i * kMaxStates);
    if (counts[i] == 0) {
      delete[] parsed;
      return false;
    }
    states += counts[i];
    for (int s = 0; s < counts[i]; ++s) bytes += size_t(parsed[i * kMaxStates + s].count) * 3 + 1;
  }
  g_stateBytes = static_cast<uint8_t*>(fw_AllocZero(bytes));
  g_statePointers = static_cast<nwGrammarState*>(fw_AllocZero(sizeof(nwGrammarState) * size_t(states)));
  g_lists = static_cast<nwGrammarProduction*>(fw_AllocZero(sizeof(nwGrammarProduction) * kListWords));
  if (!g_stateBytes || !g_statePointers || !g_lists) {
    delete[] parsed;
    nw_FreeGrammar();
    return false;
  }
  uint8_t* out = g_stateBytes;
  nwGrammarState* pointer = g_statePointers;
  for (int i = 0; i < NW_RESPONSE_PRODUCTIONS; ++i) {
    g_lists[i] = pointer;
    for (int s = 0; s < counts[i]; ++s) {
      const ParsedState& st = parsed[i * kMaxStates + s];
      *pointer++ = out;
      for (int t = 0; t < st.count; ++t) {
        *out++ = st.triples[t][0];
        *out++ = st.triples[t][1];
        *out++ = st.triples[t][2];
      }
      *out++ = 0;
    }
  }
  delete[] parsed;
  std::memset(g_startsProduction, 0, sizeof g_startsProduction);
  for (int i = 0; i < NW_RESPONSE_PRODUCTIONS; ++i) g_startsProduction[g_lists[i][0][0]] = true;
  g_lists[NW_RESPONSE_PRODUCTIONS] = nullptr;
  g_lists[NW_RESPONSE_PRODUCTIONS + 1] = g_lists[int32_t(P::SetCookie)];
  g_lists[NW_RESPONSE_PRODUCTIONS + 2] = nullptr;
  g_lists[NW_RESPONSE_PRODUCTIONS + 3] = nw_GetDateGrammar()[0];
  g_lists[NW_RESPONSE_PRODUCTIONS + 4] = nullptr;
  return true;
}

void nw_FreeGrammar() {
  fw_Free(g_lists);
  fw_Free(g_statePointers);
  fw_Free(g_stateBytes);
  g_lists = nullptr;
  g_statePointers = nullptr;
  g_stateBytes = nullptr;
}

const nwGrammarProduction* nw_GetResponseGrammar() { return g_lists; }
const nwGrammarProduction* nw_GetSetCookieGrammar() {
  return g_lists ? g_lists + NW_RESPONSE_PRODUCTIONS + 1 : nullptr;
}
const nwGrammarProduction* nw_GetHttpDateGrammar() {
  return g_lists ? g_lists + NW_RESPONSE_PRODUCTIONS + 3 : nullptr;
}


// --------------------------------------------------------------- status line

int32_t nw_ParseStatusCode(char* line, uint8_t* version) {
  if (!line) return 0;
  char* blank = std::strchr(line, ' ');
  if (!blank) return 0;
  if (version) *version = std::strncmp(line, "HTTP/1.0", 8) == 0 ? 10 : 11;
  char* number = blank + 1;
  if (char* end = std::strchr(number, ' ')) *end = 0;
  return Decimal(number);
}

// ---------------------------------------------------------------- the parser

nwResponseParser::nwResponseParser() : m_parser(this, nw_GetResponseGrammar()) {}

nwResponseParser::~nwResponseParser() {
  while (!m_cookies.IsEmpty()) DestroyCookie(reinterpret_cast<nwCookieFields*>(m_cookies.RemoveAt(0)));
  m_cookie = nullptr;
}

void nwResponseParser::ProcessHeaders(nwUrl* requestUrl, char* text, nwRequestInfo* info) {
  if (!info) return;
  if (requestUrl && requestUrl->Record() && requestUrl->Record() != m_url.Record()) m_url.Assign(requestUrl);
  m_info = info;
  // Each head starts clean: nothing of an earlier head (whose request
  // information may be gone) carries over.
  std::memset(m_seen, 0, sizeof m_seen);
  m_challenge = nullptr;
  m_cookie = nullptr;
  m_age = 0;
  if (text && *text) {
    const uint16_t status = info->statusCode;
    const uint8_t version = info->httpVersion;
    info->Reset();
    info->statusCode = status;
    info->httpVersion = version;
    if (version == 0 || version == 10) info->flags &= ~NW_INFO_PERSIST_MASK;

    // The Content-Type value as received.
    const char* at = nullptr;
    for (const char* name : {"Content-Type", "Content-type", "content-type"}) {
      if (std::strncmp(text, name, 12) == 0) at = text;
    }
    if (!at) {
      for (const char* name : {"\nContent-Type", "\nContent-type", "\ncontent-type"}) {
        const char* found = std::strstr(text, name);
        if (found && (!at || found < at)) at = found;
      }
      if (at) ++at;
    }
    if (at) {
      at += 12;
      if (*at == ' ') ++at;
      if (*at == ':') ++at;
      if (*at == ' ') ++at;
      const char* end = at;
      while (*end && *end != '\n') ++end;
      if (end > at && end[-1] == '\r') --end;
      nwRequestInfo::SetText(&info->contentType, at, int(end - at));
    }
    nwRequestInfo::SetText(&info->rawHeaders, text);

    if (!nw_GetResponseGrammar()) nw_BuildGrammar();
    m_parser.SetProductions(nw_GetResponseGrammar());
    m_run = nwLexerRun{};
    nwLexer::Run(&m_run, NW_LEX_HEADER, text, this);
    m_parser.Reset();
  }

  // Locations.
  auto resolve = [this](nwUrl& target) {
    if (target.Record() && target.Record()->relative && m_url.Record()) m_url.Resolve(&target);
  };
  resolve(info->location);
  const bool contentLocationGiven = info->contentLocation.Record() != nullptr;
  if (info->statusCode >= 300 && info->statusCode < 400) {
    if (!info->location.Record() && contentLocationGiven) info->location.Assign(&info->contentLocation);
  } else if (contentLocationGiven) {
    info->location.Assign(&info->contentLocation);
  }
  resolve(info->location);

  ProcessCookies();
}

void nwResponseParser::ProcessCookies() {
  nwCookieStore* store = nw_Context().CookieStore();
  while (!m_cookies.IsEmpty()) {
    auto* record = reinterpret_cast<nwCookieFields*>(m_cookies.PeekFirst());
    nwUrlData* data = m_url.Record();
    if (record->flags & NW_COOKIE_DOMAIN) {
      fwRef holder;
      if (!fw_CreateInstance(&holder, CLSID_SETTINGS_STORE) || !holder || !holder.As<ISettingsStore>()) return;
    }
    m_cookies.RemoveAt(0);
    if (m_cookie == record) m_cookie = nullptr;
    if (data) nwUrlData::Compose(data);
    if ((record->flags & NW_COOKIE_MAX_AGE) && record->maxAge != 0) {
      if (record->flags & NW_COOKIE_EXPIRES) {
        record->expires += uint32_t(record->maxAge);
      } else {
        record->expires = Now() + uint32_t(record->maxAge);
        record->flags |= NW_COOKIE_EXPIRES;
      }
    }
    bool refused = false;
    if (record->flags & NW_COOKIE_DOMAIN) {
      if (ReadHttpSetting<uint8_t>("COOKIE_DOMAIN_COMPARE", CFG_TYPE_BOOL, 0)) {
        const char* domain = record->domain.GetString();
        if (*domain == '.') ++domain;
        const char* host = data ? nwUrlData::GetComponent(data, NW_URL_HOST) : nullptr;
        if (!host || !std::strstr(host, domain)) refused = true;
      }
    }
    if (refused) {
      if (store)
        store->CookieRefused(record->domain.GetString(), record->name.GetString(), record->value.GetString(),
                             record->expires);
    } else if (store && store->AcceptsCookies() && data && data->path && *data->path) {
      // A Path that is no absolute path is as good as none: the cookie takes
      // the default path.
      if ((record->flags & NW_COOKIE_PATH) && record->path.GetString()[0] != '/') record->flags &= ~NW_COOKIE_PATH;
      if (!(record->flags & NW_COOKIE_PATH)) {
        // The cookie's path is the request path lower-cased, up to its last
        // "/". A copy is lowered: the request URL's record is shared with the
        // request and keeps its case.
        record->flags |= NW_COOKIE_PATH_FROM_URL;
        const char* path = data->path;
        const char* last = std::strrchr(path, '/');
        if (!last)
          record->path.Assign(path);
        else if (last == path)
          record->path.Assign("/");
        else
          record->path.Assign(path, int(last - path));
        LowerInPlace(record->path.GetBuffer());
      }
      store->TakeCookie(&m_url, record, (m_info->flags & NW_INFO_READ_ONLY) != 0);
    }
    DestroyCookie(record);
    if (data && !data->invalid) data->CountDownUse();
  }
}

void nwResponseParser::OfferToHostRules(const char* line) {
  nwHostRuleList* rules = nw_Context().hostRuleList;
  if (!rules || rules->GetCount() == 0) return;
  nwUrlData* data = m_url.Record();
  const char* url = nullptr;
  if (data) {
    nwUrlData::Compose(data);
    if (!data->invalid) url = data->composed;
  }
  rules->Offer(url, line);
  if (data && !data->invalid) data->CountDownUse();
}

void nwResponseParser::OnToken(int16_t tokenId, char* text, uint32_t) {
  // Ids outside the header list's byte range take the default way.
  switch (tokenId >= 0 && tokenId <= 255 ? T(tokenId) : T::Text) {
    case T::Blank:
    case T::CarriageReturn:
    case T::FoldedLine:
    case T::Bracketed:
      return;
    case T::HeaderName:
      OfferToHostRules(text);
      m_parser.Step(uint8_t(tokenId), text);
      return;
    case T::Value: {
      char* value = text + 1;
      while (*value == ' ' || *value == '\t') ++value;
      m_parser.Step(uint8_t(T::Value), value);
      return;
    }
    case T::QuotedString: {  // its inside as a word
      size_t length = std::strlen(text);
      if (length < 2) {
        m_parser.Step(uint8_t(T::Word), text + length);
        return;
      }
      char saved = text[length - 1];
      text[length - 1] = 0;
      m_parser.Step(uint8_t(T::Word), text + 1);
      text[length - 1] = saved;
      return;
    }
    default:
      // Outside a header only a header name can start one.
      if (!m_parser.IsActive() && !g_startsProduction[uint8_t(tokenId)]) return;
      m_parser.Step(uint8_t(tokenId), text);
  }
}

void nwResponseParser::ApplyAge(uint32_t* expiry) {
  if (m_age < 0)
    *expiry = Now();
  else if (m_age > 0)
    *expiry -= uint32_t(m_age);
}

void nwResponseParser::OnAction(nwLexerParser*, int32_t productionIndex, char* text, uint8_t code) {
  nwRequestInfo* info = m_info;
  const A action = A(code);
  if (!info || action == A::Repeat) return;
  if (action == A::HeaderStart && productionIndex != int32_t(P::SetCookie) &&
      productionIndex < int32_t(sizeof m_seen)) {
    if (m_seen[productionIndex]) return;
    m_seen[productionIndex] = 1;
  }
  if (!text) text = const_cast<char*>("");
  switch (P(productionIndex)) {
    case P::SetCookie:
      OnCookie(text, action);
      break;
    case P::ContentLength:
      if (action == A::ContentLengthValue) info->contentLength = Decimal(text);
      break;
    case P::Connection:
      if (info->httpVersion == 0 || info->httpVersion == 10) break;
      if (action == A::ConnectionClose || action == A::ConnectionKeepAlive) {
        info->flags = (info->flags & ~NW_INFO_PERSIST_MASK) |
                      (action == A::ConnectionKeepAlive ? NW_INFO_PERSIST_KEEP_ALIVE : NW_INFO_PERSIST_CLOSE);
      }
      break;
    case P::Location:
      if (action == A::AbsoluteUrl) {
        info->location.Parse(text);
      } else if (action == A::RelativeUrl) {
        info->location.Parse(text);
        if (info->location.Record() && info->location.Record()->relative && m_url.Record())
          m_url.Resolve(&info->location);
      } else if (action == A::ForcedUrl) {
        if (ReadHttpSetting<uint8_t>("LOCATION_PARSING_FORCE", CFG_TYPE_BOOL, 0)) info->location.Parse(text);
      }
      break;
    case P::ContentType:
      OnContentType(text, action);
      break;
    case P::ContentDisposition:
      if (action == A::DispositionType) {
        LowerInPlace(text);
        if (std::strcmp(text, "attachment") == 0 || std::strcmp(text, "inline") == 0)
          nwRequestInfo::SetText(&info->dispositionType, text);
      } else if (action == A::DispositionParam) {
        nwRequestInfo::SetText(&info->dispositionParam, text);
      }
      break;
    case P::TransferEncoding:
      if (action == A::Chunked) info->flags |= NW_INFO_CHUNKED;
      break;
    case P::LastModified:
      if (action == A::DateValue) info->lastModified = nwDateParser().Parse(text);
      break;
    case P::ContentLocation:
      if (action == A::ContentLocationAbsolute || action == A::ContentLocationRelative)
        info->contentLocation.Parse(text);
      break;
    case P::Date:
      if (action == A::DateValue) info->date = nwDateParser().Parse(text);
      break;
    case P::Authenticate:
      OnChallenge(text, action);
      break;
    case P::CacheControl:
      OnCacheControl(action, text);
      break;
    case P::Expires:
      if (action == A::DateValue) {
        if (info->expiry == 0) {
          info->expiry = nwDateParser().Parse(text);
          ApplyAge(&info->expiry);
          info->flags &= ~NW_INFO_MUST_REVALIDATE;
        }
      } else if (action == A::ExpiresSeconds) {
        if (Decimal(text) < 0) info->expiry = Now();
      }
      break;
    case P::Pragma:
      if (action == A::PragmaNoCache) info->flags |= NW_INFO_NO_CACHE | NW_INFO_NO_STORE;
      break;
    case P::ContentEncoding:
      if (action == A::Gzip || action == A::Compress || action == A::Deflate) info->flags |= NW_INFO_ENCODED;
      break;
    case P::ContentRange:
      if (action == A::HeaderStart) {
        auto* range = new (std::nothrow) nwContentRange();
        if (range) {
          delete info->contentRange;
          info->contentRange = range;
        }
      } else if (action == A::ContentRangeSpec && info->contentRange) {
        const char* p = text;
        info->contentRange->first = uint32_t(Decimal(p));
        const char* dash = std::strchr(p, '-');
        if (dash) info->contentRange->last = uint32_t(Decimal(dash + 1));
        const char* slash = std::strchr(p, '/');
        if (slash) info->contentRange->total = uint32_t(Decimal(slash + 1));
      }
      break;
    case P::Age:
      if (action == A::AgeValue && m_age == 0) {
        m_age = Decimal(text);
        if (info->expiry) ApplyAge(&info->expiry);
      }
      break;
    case P::ETag:
      if (action == A::ETagWeak) {
        info->etagWeak = 1;
      } else if (action == A::ETagValue && *text) {
        nwRequestInfo::SetText(&info->etag, text);
      }
      break;
    case P::KeepAlive:
      if (action == A::KeepAliveTimeout) info->keepAliveTimeoutMs = TimeoutMs(text);
      if (action == A::KeepAliveMax) info->keepAliveMax = int16_t(Decimal(text));
      break;
    case P::ContentId:
      if (action == A::ContentIdValue) {
        size_t length = std::strlen(text);
        if (length >= 3 && text[0] == '<') {
          size_t keep = length - 1;
          if (text[length - 1] == '>') --keep;
          nwRequestInfo::SetText(&info->contentId, text + 1, int(keep));
        } else {
          nwRequestInfo::SetText(&info->contentId, text);
        }
      }
      break;
    case P::ContentTransferEncoding:
      switch (action) {
        case A::Base64: info->transferEncoding = NW_TE_BASE64; break;
        case A::QuotedPrintable: info->transferEncoding = NW_TE_QUOTED_PRINTABLE; break;
        case A::EightBit: info->transferEncoding = NW_TE_8BIT; break;
        case A::SevenBit: info->transferEncoding = NW_TE_7BIT; break;
        case A::Binary: info->transferEncoding = NW_TE_BINARY; break;
        case A::ContentTransferOther: info->transferEncoding = NW_TE_OTHER; break;
        default: break;
      }
      break;
    case P::ContentEternity:
      if (action == A::EternityValue) {
        info->flags |= NW_INFO_ETERNITY;
        info->eternity = uint32_t(Decimal(text));
        info->cacheGroup = "Bisk";
      } else if (action == A::CacheGroup && *text) {
        info->cacheGroup = text;
      } else if (action == A::GroupStamp && nw_Context().CacheIndex()) {
        nw_Context().CacheIndex()->SetGroupStamp(text, uint32_t(-1));
      }
      break;
    case P::WapApplicationId:
      if (action == A::ApplicationId) nwRequestInfo::SetText(&info->applicationId, text);
      break;
    case P::ContentBase:
      if (action == A::ContentBaseValue) {
        m_url.Parse(text);
        OnContentBase(text, code);
      }
      break;
    case P::CallbackNumber:
      if (action == A::CallbackNumberValue) nwRequestInfo::SetText(&info->callbackNumber, text);
      break;
    case P::ReportSpam:
      if (action == A::ReportSpamValue) nwRequestInfo::SetText(&info->reportSpam, text);
      break;
    case P::Refresh:
      OnRefresh(text, action);
      break;
    case P::CSeq:
      OnCSeq(text, code);
      break;
    case P::Transport:
      OnTransport(text, code);
      break;
    case P::Session:
      OnSession(text, code);
      break;
    case P::RtpInfo:
      OnRtpInfo(text, code);
      break;
    case P::Range:
      OnRange(text, code);
      break;
    case P::Public:
      OnPublic(text, code);
      break;
    default:  // Content-Description, the WAP challenge, push and credentials, others: nothing here
      break;
  }
}

void nwResponseParser::OnCookie(char* text, A action) {
  if (action == A::HeaderStart) {
    auto* record = new (std::nothrow) nwCookieFields();
    if (!record) {
      m_cookie = nullptr;
      return;
    }
    if (!m_cookies.AddTail(reinterpret_cast<fwWord>(record))) {
      DestroyCookie(record);
      m_cookie = nullptr;
      return;
    }
    if (m_url.Record() && m_url.Record()->scheme == NW_SCHEME_HTTPS) record->flags |= NW_COOKIE_FROM_HTTPS;
    m_cookie = record;
    return;
  }
  if (action == A::End) {
    m_cookie = nullptr;
    return;
  }
  nw_ApplyCookieAction(m_cookie, action, text);
}

void nw_ApplyCookieAction(nwCookieFields* c, A action, const char* text) {
  if (!c) return;
  if (!text) text = "";
  switch (action) {
    case A::CookieName:
      if (c->name.IsEmpty()) c->name = text;
      break;
    case A::CookieValue:
      if (c->value.IsEmpty()) {
        size_t length = std::strlen(text);
        if (length && text[length - 1] == ' ') --length;
        c->value.Assign(text, int(length));
      }
      break;
    case A::CookieDomain:
      c->domain = text;
      c->flags |= NW_COOKIE_DOMAIN;
      break;
    case A::CookiePath:
      c->path = text;
      c->flags |= NW_COOKIE_PATH;
      break;
    case A::CookieMaxAge:
      c->maxAge = Decimal(text);
      c->flags |= NW_COOKIE_MAX_AGE;
      break;
    case A::CookieVersion:
      c->version = text;
      c->flags |= NW_COOKIE_VERSION;
      break;
    case A::CookieComment:
      c->comment = text;
      c->flags |= NW_COOKIE_COMMENT;
      break;
    case A::CookieExpires:
      c->expires = nwDateParser().Parse(text);
      c->flags |= NW_COOKIE_EXPIRES;
      break;
    case A::CookieSecure:
      c->flags |= NW_COOKIE_SECURE;
      break;
    case A::CookieHttpOnly:
      c->flags |= NW_COOKIE_HTTP_ONLY;
      break;
    default:
      break;
  }
}

void nwResponseParser::OnContentType(char* text, A action) {
  nwRequestInfo* info = m_info;
  nwMultipartInfo* mp = info->multipart;
  switch (action) {
    case A::MediaType: {
      nwMediaTypeClassifier classifier;
      uint32_t code = classifier.Classify(text);
      if (code & NW_MEDIA_MULTIPART) {
        auto* fresh = new (std::nothrow) nwMultipartInfo();
        if (fresh) {
          nwMultipartInfo::Free(info->multipart);
          info->multipart = fresh;
        }
      }
      if (m_askListener && code == NW_MEDIA_PLUGIN) {
        if (m_askListener(m_listener, &m_url, text) == 0)
          code = 0;
        else if (nw_FindMimePlugin(text))
          code = NW_MEDIA_PLUGIN;
      }
      info->mediaCode = code;
      if (nwContentKind* kind = nw_Context().ContentKind()) {
        if (kind->Kind() == nwContentKind::KIND_NONE) {
          kind->SetKind((code & NW_MEDIA_MULTIPART)  ? nwContentKind::KIND_MULTIPART
                        : code == NW_MEDIA_PLUGIN    ? nwContentKind::KIND_PLUGIN
                                                     : nwContentKind::KIND_OTHER);
        }
      }
      break;
    }
    case A::Charset: {
      LowerInPlace(text);
      if (uint32_t code = nw_CharsetCode(text)) info->charset = code;
      break;
    }
    case A::Boundary:
      if (mp) {
        size_t length = std::strlen(text);
        char* copy = static_cast<char*>(fw_AllocZero(length + 5));
        if (copy) {
          std::memcpy(copy, text, length);
          fw_Free(mp->boundary);
          mp->boundary = copy;
          mp->boundaryLength = uint32_t(length);
        }
      }
      break;
    case A::MultipartStart:
      if (mp) nwRequestInfo::SetText(&mp->start, text);
      break;
    case A::MultipartStartInfo:
      if (mp) nwRequestInfo::SetText(&mp->startInfo, text);
      break;
    case A::MultipartType:
      if (mp) {
        nwMediaTypeClassifier classifier;
        mp->typeCode = classifier.Classify(text);
        nwContentKind* kind = nw_Context().contentKind;
        if (kind && kind->Kind() == nwContentKind::KIND_MULTIPART && !kind->TypeText()) kind->SetTypeText(text);
      }
      break;
    default:
      break;
  }
}

void nwResponseParser::OnChallenge(char* text, A action) {
  nwRequestInfo* info = m_info;
  if (action == A::HeaderStart) {
    m_challenge = &info->challenge;
    m_challenge->Clear();
    if (std::strcmp(text, "Proxy-Authenticate:") == 0) m_challenge->proxy = 1;
    return;
  }
  nwAuthChallenge* c = m_challenge ? m_challenge : &info->challenge;
  if (action == A::AuthScheme) {
    if (c->kind != NW_AUTH_NONE) {
      nwAuthChallenge* next = c->AppendNew();
      if (!next) return;
      next->proxy = c->proxy;
      c = next;
    }
    m_challenge = c;
    const uint8_t proxy = c->proxy;  // making scheme data clears the record
    LowerInPlace(text);
    if (std::strcmp(text, "basic") == 0) {
      c->MakeTextData(NW_AUTH_BASIC);
    } else if (std::strcmp(text, "digest") == 0) {
      c->MakeDigestData();
    } else {
      uint32_t kind = NW_AUTH_NONE;
      if (std::strcmp(text, "ntlm") == 0 || std::strcmp(text, "negotiate") == 0)
        kind = NW_AUTH_NTLM;
      else if (std::strcmp(text, "dpa") == 0)
        kind = NW_AUTH_DPA;
      else if (std::strcmp(text, "msn") == 0)
        kind = NW_AUTH_MSN;
      if (kind != NW_AUTH_NONE) {
        if (nwAuthSchemeText* t = c->MakeTextData(kind)) t->step = NW_AUTH_STEP_FIRST;
      }
    }
    c->proxy = proxy;
    return;
  }
  if (nwFieldSet* set = c->DigestData()) {
    int field = -1;
    switch (action) {
      case A::AuthDomain: field = 0; break;
      case A::AuthNonce: field = 1; break;
      case A::AuthOpaque: field = 2; break;
      case A::AuthStale: field = 3; break;
      case A::AuthAlgorithm: field = 4; LowerInPlace(text); break;
      case A::AuthQop: field = 5; break;
      case A::AuthRealm: field = 7; break;
      default: break;
    }
    if (field >= 0) set->fields[field] = text;
    return;
  }
  nwAuthSchemeText* t = c->TextData();
  if (!t) return;
  if (action == A::AuthRealm && c->kind == NW_AUTH_BASIC) {
    t->text = text;
  } else if (action == A::AuthNonce && c->kind == NW_AUTH_NTLM) {
    t->text = text;
    t->step = NW_AUTH_STEP_TOKEN;
  }
}

void nwResponseParser::OnCacheControl(A action, char* text) {
  nwRequestInfo* info = m_info;
  switch (action) {
    case A::NoStore:
      info->flags |= NW_INFO_NO_CACHE | NW_INFO_NO_STORE;
      break;
    case A::NoCacheFields:
    case A::NoCache:
      info->flags |= NW_INFO_NO_CACHE;
      break;
    case A::MustRevalidate:
      if (info->expiry == 0) info->flags |= NW_INFO_MUST_REVALIDATE;
      break;
    case A::MaxAge: {
      int32_t seconds = Decimal(text);
      if (seconds == 0) {
        info->flags |= NW_INFO_NO_CACHE;
        break;
      }
      info->expiry = Now() + uint32_t(seconds);
      ApplyAge(&info->expiry);
      info->flags &= ~NW_INFO_MUST_REVALIDATE;
      break;
    }
    default:  // private, no-transform, other words, public
      break;
  }
}

void nwResponseParser::OnRefresh(char* text, A action) {
  nwRequestInfo* info = m_info;
  if (action == A::RefreshDelay) {
    info->refreshDelay = Decimal(text);
    return;
  }
  if (action != A::AbsoluteUrl && action != A::RelativeUrl) return;
  const int32_t type = ReadHttpSetting<int32_t>("REFRESH_URL_TYPE", CFG_TYPE_INT, 0);
  info->refreshUrl.Parse(text);
  if (action == A::AbsoluteUrl) {
    if (type != 1 && type != 2) info->refreshDelay = -1;
    return;
  }
  if (info->refreshUrl.Record() && info->refreshUrl.Record()->relative && m_url.Record())
    m_url.Resolve(&info->refreshUrl);
  if (type != 2) info->refreshDelay = -1;
}
