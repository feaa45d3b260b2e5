# The network's folders stand on floors (the check is check_floors.cmake): a
# file may include headers of its own folder, of folders on its own floor
# and of lower floors, never of a higher one. The text helpers (the lexer
# and its parser, dates, media types, Base64, the small text utilities and
# the settings' section names) are the lowest floor and include nothing
# else of the network. URL records (with their host table) stand on the
# text helpers alone; the wire, which turns bytes into records, stands on
# both. Above the wire: the cache's stores, then the cookie, credential
# and proxy stores (the cookie jar keeps its records in the HTTP cache),
# then the transport (layers, the stream and datagram transports, sockets,
# pools, the scheduler) beside the parts of one exchange that the
# transport and the protocols above it share (the request object, the
# holder of the request description, the listener a response is reported
# to, the protocol session and transaction interfaces with the session's
# events, and the body handlers' base), then the
# protocol plug-ins and the chain factory
# that stacks the layers, then RTSP and push, then WAP (its push listener
# files messages into the push storage). The cache's units take the
# storage they keep files in from a source they are made with and include
# nothing of the component's root; nor do the cookie, credential and proxy
# stores and RTSP, which find the records they share with the root's
# sessions and request writers (request heads, session and proxy records,
# the writers' services) in the wire and in their own folder. The WAP
# handler is an HTTP session (it takes the session's start, response
# handling, cache step and end of an exchange as they are and sends WSP
# instead of HTTP), so it lives in the root beside that session; the WAP
# units reach it through what they declare of it (the bearer's owner, the
# push listener's taker of a push) and include nothing of the root. The
# transport's scheduler files and makes transactions through what the
# transport declares of them (the scheduled transaction and its maker), so
# the root (its context, start, sessions and requests) stands alone on the
# top floor, above every folder it uses.
#
#   cmake -DSOURCE_DIR=<tree root> [-DEXTRA_INCLUDE=<file>:<header>] -P check_network_floors.cmake
#
# Paths are relative to network/.

# Folder and floor; a file belongs to the longest folder that holds it.
set(top network)
set(floors
    http/text       0   # lexer, dates, media types, Base64, text helpers
    http/url        1   # URL records, host names, punycode, public suffixes
    http/wire       2   # the response grammar and parser, framing, decoders
    cache           3   # the HTTP cache, its index and the body stores
    auth            4   # cookies, credentials, proxies
    http/transport  5   # layers, transports, sockets, resolver, pools, pipelines, scheduler
    http/exchange   5   # the request object, the request description's holder, the response listener,
                        # the session and transaction interfaces, session events, the body handlers' base
    http/plugin     6   # protocol plug-ins and the chain factory
    push            7
    rtsp            7
    wap             8
    http          9)    # the component, sessions, requests, bodies
set(floors_file ${CMAKE_CURRENT_LIST_FILE})
include(${CMAKE_CURRENT_LIST_DIR}/check_floors.cmake)
