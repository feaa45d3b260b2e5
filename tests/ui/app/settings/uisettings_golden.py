#!/usr/bin/python3
"""Writes to stdout the "cwconfiguration.ini" that the first start of the
browser leaves behind: every UI settings key with its default, in key order,
grouped by section in the order the sections first appear, in the settings
store's format (typed values "str:", "int:", "bool:true"/"bool:false"; CR LF
line ends; an empty line before every section but the first; one more CR LF
at the end of the file). FONT_ZOOM_LEVEL lives in the core view only."""
import sys

UA = "Mozilla/5.0 (compatible; MSIE 7.0; Windows NT 6.0; en-US)"
HOME = "http://www.google.com"
PROFILE = "http://uaprof.corvane.example/profile/cw01.xml"

# (section, key, type, default)
KEYS = [
    ("STORAGE_SPACE", "CACHE", "int", 10240000),
    ("STORAGE_SPACE", "COOKIE", "int", 153600),
    ("STORAGE_SPACE", "HISTORY_ITEM_COUNT", "int", 40),
    ("HTTP_HEADER", "ACCEPT_ENCODING", "str", "gzip, deflate"),
    ("HTTP_HEADER", "ACCEPT", "str", "text/html, application/xhtml+xml, */*"),
    ("HTTP_HEADER", "ACCEPT_LANGUAGE", "str", "en; q=1.0, en, *; q=0.5, en"),
    ("HTTP_HEADER", "ACCEPT_CHARSET", "str", "utf-8,utf-16,us-ascii,iso8859-1,euc-kr"),
    ("HTTP_HEADER", "WAP_PROFILE", "str", PROFILE),
    ("HTTP_HEADER", "CUSTOM_HEADER", "str", "X-PID: 300003"),
    ("HTTP_HEADER", "USER_AGENT_PORTRAIT", "str", UA),
    ("HTTP_HEADER", "USER_AGENT_LANDSCAPE", "str", UA),
    ("HTTP_HEADER", "POST_CONTENT_TYPE", "str", "application/x-www-form-urlencoded"),
    ("HTTP_HEADER", "CSS_ENABLE", "bool", 1),
    ("HTTP_SETTING", "RETRY", "int", 2),
    ("HTTP_SETTING", "FILE_UPLOAD_RETRY", "int", 2),
    ("HTTP_SETTING", "MAX_COOKIE_COUNT", "int", 300),
    ("HTTP_SETTING", "SUPPORT_REFERRER", "bool", 1),
    ("HTTP_SETTING", "REDIRECTION_DEFAULT_CACHABLE", "bool", 1),
    ("HTTP_SETTING", "MIME_PRECACHE_DEFAULT", "int", 0),
    ("HTTP_SETTING", "MAX_REDIRECT_COUNT", "int", 20),
    ("HTTP_SETTING", "DEFAULT_CACHE_SECOND", "int", 0),
    ("HTTP_SETTING", "APPLY_DEFAULT_CACHE_SECOND_ON_HTML", "bool", 1),
    ("HTTP_SETTING", "ALLOW_COOKIE", "bool", 1),
    ("HTTP_SETTING", "MULTIPART_DEFAULT_CACHE", "bool", 1),
    ("HTTP_SETTING", "COOKIE_DOMAIN_COMPARE", "bool", 1),
    ("HTTP_SETTING", "STRONG_EXPIRE_CHECK", "bool", 0),
    ("HTTP_SETTING", "WEBVIEW_DEFAULT_CHARSET", "int", 4),
    ("BROWSER_SETTING", "DEFAULT_FONT_HEIGHT", "int", 16),
    ("BROWSER_SETTING", "TEXT_MODE", "bool", 0),
    ("BROWSER_SETTING", "JAVA_SCRIPT", "bool", 1),
    ("BROWSER_SETTING", "LOAD_MULTIMEDIA", "bool", 1),
    ("BROWSER_SETTING", "HANDHELD_MEDIA", "bool", 1),
    ("BROWSER_SETTING", "XML_STYLESHEET", "bool", 1),
    ("BROWSER_SETTING", "FLASH", "bool", 1),
    ("BROWSER_SETTING", "TEXT_WRAPPING", "bool", 1),
    ("BROWSER_SETTING", "AUTOFILL", "bool", 1),
    ("BROWSER_SETTING", "HOME_URL", "str", HOME),
    ("BROWSER_SETTING", "FONT_ZOOM_LEVEL", "int", 100),
    ("BROWSER_SETTING", "OFFLINEMODE", "bool", 0),
    ("BROWSER_SETTING", "MULTIWINDOW", "bool", 1),
    ("BROWSER_SETTING", "LAST_PAGE_SEARCH", "str", ""),
    ("BROWSER_SETTING", "START_WITH", "int", 0),
    ("BROWSER_SETTING", "LAST_URL", "str", HOME),
    ("BROWSER_SETTING", "FAST_IMAGESCROLL", "bool", 1),
    ("BROWSER_SETTING", "FAST_IMAGEWIDTH", "int", 1280),
    ("BROWSER_SETTING", "FAST_IMAGEHEIGHT", "int", 1280),
    ("BROWSER_SETTING", "AUTO_FIT_TO_SCREEN", "bool", 0),
    ("BROWSER_SETTING", "AUTO_BLOCK_FITTING", "bool", 0),
    ("BROWSER_SETTING", "SMARTZOOM", "bool", 1),
    ("BROWSER_SETTING", "SMARTZOOM_TYPE", "int", 2),
    ("BROWSER_SETTING", "SMARTZOOM_POS", "int", 0),
    ("BROWSER_SETTING", "ANIMATIONZOOM_AUTO_VIEWPORT_MOVE", "bool", 1),
    ("BROWSER_SETTING", "ZOOM_IN_MAX_RATE", "int", 400),
    ("BROWSER_SETTING", "SMARTZOOM_IN_MAX_RATE", "int", 400),
    ("BROWSER_SETTING", "ZOOM_OUT_MIN_RATE", "int", 25),
    ("BROWSER_SETTING", "ZOOM_OUT_MIN_RATE_MOBILEPAGE", "int", 100),
    ("BROWSER_SETTING", "ZOOM_IN_FIX_RATE", "int", 100),
    ("BROWSER_SETTING", "ZOOM_IN_FIX_RATE_OSR", "int", 100),
    ("BROWSER_SETTING", "PASSWORD_MANAGER", "bool", 1),
    ("BROWSER_SETTING", "MASTER_PASSWORD", "str", ""),
    ("BROWSER_SETTING", "FIXED_LAYOUT_WIDTH", "int", 1000),
    ("BROWSER_SETTING", "FIXED_LAYOUT_HEIGHT", "int", 0),
    ("BROWSER_SETTING", "INLINE_FITTING_LAYOUT_WIDTH", "int", 0),
    ("BROWSER_SETTING", "OSR_LAYOUT_WIDTH", "int", 0),
    ("BROWSER_SETTING", "MOBILE_LAYOUT_ALGORITHM", "int", 2),
    ("BROWSER_SETTING", "USER_AGENT", "int", 2),
    ("BROWSER_SETTING", "DOUBLE_BUFFERING", "int", 2),
    ("BROWSER_SETTING", "WEB_SEARCH_ENGINE", "int", 0),
    ("BROWSER_SETTING", "SCRIPT_JIT_COMPILATION", "bool", 0),
    ("BROWSER_SETTING", "OPTIMIZATION_MODE", "bool", 0),
    ("BROWSER_SETTING", "INPUTMODE", "int", 2),
    ("BROWSER_SETTING", "SURFACE_SIZE_X", "int", 200),
    ("BROWSER_SETTING", "SURFACE_SIZE_Y", "int", 200),
    ("BROWSER_SETTING", "PANNING_WITH_TILE_IMAGE", "bool", 0),
    ("BROWSER_SETTING", "SURFACE_UPDATE_GRADUALLY", "bool", 1),
    ("BROWSER_SETTING", "UPDATE_SURFACE_INTERVAL", "int", 500),
    ("BROWSER_SETTING", "UPDATE_SURFACE_AMOUNT_X", "int", 50),
    ("BROWSER_SETTING", "UPDATE_SURFACE_AMOUNT_Y", "int", 50),
    ("BROWSER_SETTING", "SURFACE_UPDATE_MAX_HEIGHT", "int", 400),
    ("WEB_SETTING", "SMART_FRAME", "bool", 1),
    ("WEB_SETTING", "HISTORY_EXPIRED_DAY", "int", 0),
    ("WEB_SETTING", "BLOCK_POPUP", "bool", 1),
    ("SECURITY_SETTING", "PROTOVER", "int", 7),
    ("SECURITY_SETTING", "VERIFYSERVER", "bool", 1),
    ("FEED_SETTING", "CHECK_FOR_UPDATE", "int", 0),
    ("FEED_SETTING", "MAXIMUM_FEED_ITEMS", "int", 25),
    ("FEED_SETTING", "FIlTER", "int", 0),
    ("FEED_SETTING", "SORT", "int", 0),
    ("FEED_SETTING", "ORDER", "int", 0),
]
assert len(KEYS) == 89


def typed(kind, value):
    if kind == "str":
        return "str:" + value
    if kind == "int":
        return "int:%d" % value
    return "bool:true" if value else "bool:false"


def main():
    sections = {}
    for section, key, kind, value in KEYS:
        if key == "FONT_ZOOM_LEVEL":
            continue
        sections.setdefault(section, []).append("%s=%s" % (key, typed(kind, value)))
    blocks = []
    for section, lines in sections.items():
        blocks.append("".join(["[%s]\r\n" % section] + [line + "\r\n" for line in lines]))
    sys.stdout.buffer.write(("\r\n".join(blocks) + "\r\n").encode("ascii"))


if __name__ == "__main__":
    main()
