// Engine event ids and engine key codes, each number defined once. Where a
// number is known under several names, the first name is the number's own and
// the others are aliases defined beside it.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------
// Host-window events (the translation of host window messages).
constexpr uint32_t EV_CREATE = 0x2000;
constexpr uint32_t EV_DESTROY = 0x2001;
constexpr uint32_t EV_PAINT = 0x2002;
constexpr uint32_t EV_SET_FOCUS = 0x2003;
constexpr uint32_t EV_KILL_FOCUS = 0x2004;
constexpr uint32_t EV_SIZE = 0x2005;
constexpr uint32_t EV_SCROLL = 0x2006;
constexpr uint32_t EV_KEY_DOWN = 0x2007;
constexpr uint32_t EV_CHAR = 0x2008;
constexpr uint32_t EV_KEY_UP = 0x2009;
constexpr uint32_t EV_MOUSE_DOWN = 0x200a;
constexpr uint32_t EV_MOUSE_UP = 0x200b;
constexpr uint32_t EV_PRESS_CANCELLED = 0x200c;
constexpr uint32_t EV_MOUSE_DBLCLK = 0x200d;
constexpr uint32_t EV_RBUTTON_DOWN = 0x200f;
constexpr uint32_t EV_RBUTTON_UP = 0x2010;
constexpr uint32_t EV_RBUTTON_DBLCLK = 0x2011;
constexpr uint32_t EV_MOUSE_MOVE = 0x2013;
constexpr uint32_t EV_MOUSE_WHEEL = 0x2014;
constexpr uint32_t EV_NOT_PAINTED = 0x2017;
// A change of the screen size that the window layer raises itself; handled
// like EV_SCREEN_CHANGED by the event queue.
constexpr uint32_t EV_SCREEN_RESIZED = 0x2019;
constexpr uint32_t EV_SCROLLBAR_CREATED = 0x201a;
constexpr uint32_t EV_SCROLLBAR_REMOVED = 0x201b;
constexpr uint32_t EV_ORIGIN_MOVED = 0x201c;
constexpr uint32_t EV_POINTER_SCROLL = 0x2020;
constexpr uint32_t EV_POINTER_STATE = 0x2021;
constexpr uint32_t EV_POINTER_KEY = 0x2022;
constexpr uint32_t EV_POINTER_MOVED = 0x2023;

// Application activation, as the event manager routes them.
constexpr uint32_t EV_APP_ACTIVATED = 0x1000;
constexpr uint32_t EV_APP_DEACTIVATED = 0x1001;

// ---------------------------------------------------------------------------
// Network and sockets.
constexpr uint32_t EV_NETWORK = 0x3000;
constexpr uint32_t EV_SOCKET_CONNECTED = 0x3001;
constexpr uint32_t EV_SOCKET_SHUTDOWN = 0x3002;    // bit 2: the peer shut its side down
constexpr uint32_t EV_SOCKET_READABLE = 0x3003;
constexpr uint32_t EV_SOCKET_WRITABLE = 0x3004;
constexpr uint32_t EV_SOCKET_CLOSED = 0x3005;
constexpr uint32_t EV_SOCKET_ACCEPTABLE = 0x3006;  // bit 16: a connection waits to be accepted
constexpr uint32_t EV_NETWORK_LAST = 0x3010;
// param2 points to an mwTextEventRecord; the queue keeps its own deep copy.
constexpr uint32_t EV_TEXT_RECORD = 0x300f;

// ---------------------------------------------------------------------------
// Control notifications.
constexpr uint32_t EV_EDIT_KILLFOCUS = 0x4300;
constexpr uint32_t EV_EDIT_NOTIFY = 0x4301;  // the other native edit notification
constexpr uint32_t EV_NOTIFY = 0x4600;

// ---------------------------------------------------------------------------
// Timing probe, timers and the screen.
constexpr uint32_t EV_TIMING_PROBE_IN = 0x6000;
constexpr uint32_t EV_TIMING_PROBE_OUT = 0x6001;
constexpr uint32_t EV_TIMER = 0x7000;
constexpr uint32_t EV_SCREEN_CHANGED = 0x7105;

// ---------------------------------------------------------------------------
// Events of the user block (0x200000 and up).
constexpr uint32_t EV_USER = 0x200000;
constexpr uint32_t EV_COPYDATA = 0x200101;
constexpr uint32_t EV_EXIT_APP = 0x2003f3;
constexpr uint32_t EV_LOST_FOCUS = 0x200bbd;
constexpr uint32_t EV_GOT_FOCUS = 0x200bbe;
// Before a navigation (host message 2025); nothing in the library raises it.
constexpr uint32_t EV_BEFORE_NAVIGATION = 0x200bc0;
constexpr uint32_t EV_HOST_MESSAGE_2025 = EV_BEFORE_NAVIGATION;
// Refresh of the user interface; the byte it sets in the main frame is the
// pointer-mode flag.
constexpr uint32_t EV_UI_REFRESH = 0x200bc1;
constexpr uint32_t UIEV_APP_ACTIVATE = EV_UI_REFRESH;
// The application is asked to stop; taken from the queue before any window
// sees it.
constexpr uint32_t EV_APP_STOP_REQUEST = 0x200bc2;
// A navigation step is complete (host message 2027): the view's stepping
// mode sends it to the host and expects it back.
constexpr uint32_t EV_NAVIGATION_COMPLETE = 0x200bc3;
constexpr uint32_t EV_HOST_MESSAGE_2027 = EV_NAVIGATION_COMPLETE;
// Shows a UI text (param1 is its text id) in the main frame's popup.
constexpr uint32_t EV_SHOW_TEXT = 0x200bc4;

// Toolkit events whose names were settled across the user-interface code.
constexpr uint32_t UIEV_BACKGROUND_TAP = 0x200012;
constexpr uint32_t UIEV_VALUE_TOGGLED = 0x200016;
constexpr uint32_t UIEV_CHECK_CHANGED = UIEV_VALUE_TOGGLED;
constexpr uint32_t UIEV_CHECK_TOGGLED = UIEV_VALUE_TOGGLED;
constexpr uint32_t UIEV_VALUE_CHANGED = UIEV_VALUE_TOGGLED;
// A release outside the active element; code that speaks of a "background
// tap" for this number uses this id (never UIEV_BACKGROUND_TAP).
constexpr uint32_t UIEV_BACKGROUND_RELEASE = 0x200023;
constexpr uint32_t UIEV_OUTSIDE_TAP = UIEV_BACKGROUND_RELEASE;

// ---------------------------------------------------------------------------
// Engine key codes (param1 of EV_KEY_DOWN and EV_KEY_UP). Digits and letters
// are their characters '0'-'9' and 'A'-'Z'.
constexpr uint32_t KC_UP = 2049;
constexpr uint32_t KC_DOWN = 2050;
constexpr uint32_t KC_LEFT = 2051;
constexpr uint32_t KC_RIGHT = 2052;
constexpr uint32_t KC_DELETE = 2053;
constexpr uint32_t KC_END = 2055;
constexpr uint32_t KC_SOFT_LEFT = 2056;
constexpr uint32_t KC_SOFT_RIGHT = 2057;
// Engine keys that no host key produces; the toolkit's lists and editors
// swallow them or pass them on, and the application answers KC_SPARE_2062
// and KC_SPARE_2063 as not its own before any view sees them.
constexpr uint32_t KC_SPARE_2054 = 2054;
constexpr uint32_t KC_SPARE_2058 = 2058;
constexpr uint32_t KC_SPARE_2059 = 2059;
constexpr uint32_t KC_SPARE_2060 = 2060;
constexpr uint32_t KC_SPARE_2061 = 2061;
constexpr uint32_t KC_SPARE_2062 = 2062;
constexpr uint32_t KC_SPARE_2063 = 2063;
// The zoom keys: a step in and a step out.
constexpr uint32_t KC_ZOOM_IN = 2064;
constexpr uint32_t KC_ZOOM_OUT = 2065;
constexpr uint32_t KC_SPACE = 2068;
constexpr uint32_t KC_BACKSPACE = 2069;
constexpr uint32_t KC_COMMA = 2071;
constexpr uint32_t KC_PERIOD = 2072;
constexpr uint32_t KC_SHIFT = 2075;
constexpr uint32_t KC_CAPS = 2076;
constexpr uint32_t KC_MINUS = 2077;
constexpr uint32_t KC_EQUALS = 2078;
constexpr uint32_t KC_LBRACKET = 2080;
constexpr uint32_t KC_RBRACKET = 2081;
constexpr uint32_t KC_SEMICOLON = 2082;
constexpr uint32_t KC_QUOTE = 2083;
constexpr uint32_t KC_BACKQUOTE = 2084;
constexpr uint32_t KC_BACKSLASH = 2085;
constexpr uint32_t KC_SLASH = 2086;
constexpr uint32_t KC_DIVIDE = 2097;
constexpr uint32_t KC_ADD = 2100;
constexpr uint32_t KC_DECIMAL = 2101;
constexpr uint32_t KC_OK = 2119;
// A keyboard's history keys (Alt with Left and Right on a desktop host).
constexpr uint32_t KC_BROWSER_BACK = 2120;
constexpr uint32_t KC_BROWSER_FORWARD = 2121;
// The page keys (Page Up and Page Down): a page moves by a view's height.
constexpr uint32_t KC_PAGE_UP = 2122;
constexpr uint32_t KC_PAGE_DOWN = 2123;

// ---------------------------------------------------------------------------
// The spare event of each button's group (after its double press): no host
// message raises them; a window answers them by default with "not
// implemented". Then the source word (the second word of fwEvent) of moves
// the on-screen pointer makes itself.
constexpr uint32_t EV_LBUTTON_SPARE = 0x200e;
constexpr uint32_t EV_RBUTTON_SPARE = 0x2012;
constexpr uint32_t EV_SOURCE_POINTER = 0x1004;
constexpr uint32_t EV_SOURCE_POINTER_1005 = 0x1005;
// Control notifications the event manager routes to its notification step.
constexpr uint32_t EV_NOTIFY_4400 = 0x4400;
constexpr uint32_t EV_NOTIFY_4500 = 0x4500;
constexpr uint32_t EV_NOTIFY_4601 = 0x4601;
constexpr uint32_t EV_NOTIFY_4700 = 0x4700;
constexpr uint32_t EV_NOTIFY_4800 = 0x4800;

// ---------------------------------------------------------------------------
// Events of the browser application and its toolkit (user block), posted to
// the main frame or dispatched on toolkit windows.
constexpr uint32_t UIEV_MENU_COMMAND = 0x20001b;        // {command id}, on the menu
constexpr uint32_t EV_NAVIGATE_URL = 0x2003f2;          // URL text
constexpr uint32_t EV_COMMAND = 0x2003f4;               // command id, sender
constexpr uint32_t EV_POPUP_ANSWER = 0x2003f5;
constexpr uint32_t EV_ERROR_POPUP_DONE = 0x2003fb;
constexpr uint32_t EV_NO_MATCH_POPUP_DONE = 0x20040d;
constexpr uint32_t EV_TITLEBAR_URL_PRESSED = 0x200420;
constexpr uint32_t EV_KEYBOARD_NOTIFY = 0x200421;
constexpr uint32_t EV_URL_INPUT_DONE = 0x200422;        // text
constexpr uint32_t EV_SHOW_KEYBOARD = 0x20042a;         // 0, request record
constexpr uint32_t EV_TEXT_INPUT_DONE = 0x20042c;       // field, text
constexpr uint32_t EV_TITLEBAR_NOTIFY = 0x20042d;
constexpr uint32_t EV_MENU_POPUP_ANSWER = 0x20044a;
constexpr uint32_t EV_VIEW_EVENT_4B = 0x20044b;
constexpr uint32_t EV_MENU_POPUP_CLOSED = 0x20044e;
constexpr uint32_t EV_MENU_ITEM = 0x200450;             // 1 OK or 5 Cancel, dialog

// Commands (EV_COMMAND param1) and screens of the browser application.
constexpr uint32_t CMD_ZOOM_MODE = 3;
constexpr uint32_t CMD_SAVE_SCRAP = 23;
constexpr uint32_t CMD_SHOW_MENU = 42;
constexpr uint32_t SCREEN_FIND_IN_PAGE = 7;
constexpr uint32_t SCREEN_WINDOWS = 39;
constexpr uint32_t SCREEN_ZOOM_LEVEL = 53;
// The browser windows and the browser view's notices.
constexpr uint32_t EV_OPEN_NEW_WINDOW = 0x2003f0;       // opener, request record
constexpr uint32_t EV_PAGE_NEW_WINDOW = 0x2003f1;       // view, URL copy
constexpr uint32_t EV_FEED_LINK_FOUND = 0x2003f8;
constexpr uint32_t EV_PAGE_LOADED = 0x20041d;           // download block
constexpr uint32_t EV_PAGE_LOAD_STARTED = 0x200423;
constexpr uint32_t EV_UI_BEFORE_NAVIGATION = 0x200424;
constexpr uint32_t EV_VIEW_URL_CHANGED = 0x200425;
constexpr uint32_t EV_CONFIRM_EXIT = 0x200426;
constexpr uint32_t EV_LOGIN_POPUP = 0x200427;
constexpr uint32_t EV_VIEW_LOAD_NOTIFY = 0x200428;
constexpr uint32_t EV_VIEW_ACTIVITY_CHANGED = 0x20042f;
// The tile grid's notifications (param1 the grid, param2 the row index;
// 0x200433 carries the dragged row and the drop-target row).
constexpr uint32_t EV_ROW_EVENT_30 = 0x200430;
constexpr uint32_t EV_ROW_EVENT_32 = 0x200432;
constexpr uint32_t EV_ROW_EVENT_33 = 0x200433;
constexpr uint32_t EV_ROW_EVENT_34 = 0x200434;
constexpr uint32_t EV_ROW_EVENT_35 = 0x200435;
constexpr uint32_t EV_ROW_EVENT_36 = 0x200436;
constexpr uint32_t EV_ROW_EVENT_37 = 0x200437;
constexpr uint32_t EV_VIEW_EVENT_3D = 0x20043d;
constexpr uint32_t EV_VIEW_EVENT_3E = 0x20043e;
constexpr uint32_t EV_VIEW_EVENT_40 = 0x200440;
constexpr uint32_t EV_VIEW_EVENT_41 = 0x200441;
constexpr uint32_t EV_VIEW_EVENT_42 = 0x200442;
constexpr uint32_t EV_SETTINGS_EVENT_43 = 0x200443;  // the master password was accepted
constexpr uint32_t EV_SETTINGS_EVENT_44 = 0x200444;  // the master password is to be edited
constexpr uint32_t EV_SETTINGS_EVENT_45 = 0x200445;  // a master password was stored
constexpr uint32_t EV_USERINFO_EVENT_46 = 0x200446;  // a saved login was saved
constexpr uint32_t EV_FRAME_EVENT_52 = 0x200452;
constexpr uint32_t EV_OPEN_DOWNLOADS = 0x200453;
constexpr uint32_t EV_FRAME_EVENT_54 = 0x200454;
constexpr uint32_t EV_UNSUPPORTED_FORMAT = 0x20045a;
// The settings screen and its restore-defaults dialog: the dialog's answer
// {18, group mask} on its owner, the "Saved." notice's end, the answers of
// "Save Changes?" and of the restore question.
constexpr uint32_t EV_SETTINGS_ITEM_CHANGED = 0x200410;
constexpr uint32_t EV_SETTINGS_SAVED_POPUP_DONE = 0x200413;
constexpr uint32_t EV_SAVE_CHANGES_ANSWER = 0x200414;
constexpr uint32_t EV_SETTINGS_QUESTION_ANSWER = 0x20041b;
// The memory manager window's question "Are you sure you want to clear ...".
constexpr uint32_t EV_USERINFO_QUESTION_ANSWER = 0x200417;
constexpr uint32_t SCREEN_FAVORITES = 1;
constexpr uint32_t SCREEN_HISTORY = 4;
constexpr uint32_t CMD_HOME = 44;
constexpr uint32_t SCREEN_ADD_FAVORITE = 73;
constexpr uint32_t CMD_LOGIN = 103;
constexpr uint32_t SCREEN_FEED_SUBSCRIBE = 114;
// The main frame's command handler: further application events and the
// commands it carries out on the active view.
constexpr uint32_t EV_DOWNLOAD_STATUS = 0x2003e9;
constexpr uint32_t EV_CLOSE_SCREEN = 0x2003f6;
constexpr uint32_t EV_UPDATING_POPUP_DONE = 0x2003f9;
constexpr uint32_t EV_INFO_POPUP_DONE = 0x2003fa;
constexpr uint32_t EV_DOWNLOAD_SCREEN_RESULT = 0x20040b;   // text, length
// The download folder screen: its own result (0, path, length); its "already
// in use" question answers with EV_TITLE_IN_USE_ANSWER (below).
constexpr uint32_t EV_DOWNLOAD_DONE = 0x200447;
constexpr uint32_t EV_VIEW_POPUP_ANSWER = 0x20041e;
constexpr uint32_t EV_HIDE_KEYBOARD = 0x20042b;
constexpr uint32_t EV_INVALID_URL_POPUP_DONE = 0x20043a;
constexpr uint32_t EV_FRAME_EVENT_4C = 0x20044c;
constexpr uint32_t EV_FAVORITES_CHANGED = 0x20044d;
constexpr uint32_t EV_TITLEBAR_MENU = 0x20044f;
constexpr uint32_t EV_WINDOW_CLOSED = 0x200459;
constexpr uint32_t CMD_TOGGLE_FULL_SCREEN = 13;
constexpr uint32_t CMD_SEND_URL = 15;
constexpr uint32_t CMD_TOGGLE_OPTIMIZATION_MODE = 17;
constexpr uint32_t CMD_GO = 43;
constexpr uint32_t CMD_RELOAD = 45;
constexpr uint32_t CMD_STOP = 46;
constexpr uint32_t CMD_FORWARD = 47;
constexpr uint32_t CMD_BACK = 48;
constexpr uint32_t SCREEN_SELECT_FEED = 124;
constexpr uint32_t CMD_NAVIGATE_REQUEST = 101;
constexpr uint32_t CMD_EXIT = 106;
constexpr uint32_t SCREEN_DOWNLOADS = 105;
constexpr uint32_t SCREEN_RSS = 2;
constexpr uint32_t SCREEN_SETTINGS = 11;
constexpr uint32_t SCREEN_RECENT_PAGES = 12;
constexpr uint32_t CMD_TOGGLE_COLUMN_VIEW = 14;
constexpr uint32_t SCREEN_SCRAPBOOK = 24;
constexpr uint32_t SCREEN_PAGE_INFO = 63;
constexpr uint32_t SCREEN_BROWSER_INFO = 65;
constexpr uint32_t CMD_SWITCH_PROXY = 16;
constexpr uint32_t SCREEN_CERTIFICATE_INFO = 64;
constexpr uint32_t CMD_NOTIFY_SCREENS = 104;
constexpr uint32_t CMD_PORT_HOOK = 108;
constexpr uint32_t SCREEN_FEED_LIST = 122;
constexpr uint32_t SCREEN_FEED_ITEMS = 123;
constexpr uint32_t SCREEN_OFFLINE_FAVORITES = 125;
constexpr uint32_t EV_SCREENS_NOTIFY = 0x20043b;        // value, to the open screens
constexpr uint32_t EV_LIST_EVENT_51 = 0x200451;         // to a list screen after it opened
// The favorites and list screens: answers of their message boxes (the
// answer event a box was shown with), their forms' outcomes and the
// notifications of their lists and panels.
constexpr uint32_t EV_LIMIT_POPUP_DONE = 0x2003fc;
constexpr uint32_t EV_TITLE_IN_USE_ANSWER = 0x2003fd;
constexpr uint32_t EV_URL_IN_USE_ANSWER = 0x2003fe;
constexpr uint32_t EV_INVALID_INPUT_POPUP_DONE = 0x2003ff;
constexpr uint32_t EV_FOLDER_EXISTS_POPUP_DONE = 0x200400;
constexpr uint32_t EV_FORM_OK = 0x200401;               // form, saved index
constexpr uint32_t EV_FORM_CANCEL = 0x200402;           // form
constexpr uint32_t EV_CONFIRM_DELETE_ANSWER = 0x200403;
constexpr uint32_t EV_LIST_ITEM_OPEN = 0x200405;
constexpr uint32_t EV_CONFIRM_DELETE_ALL_ANSWER = 0x200406;
constexpr uint32_t EV_LIST_SELECTION_CHANGED = 0x200408;
constexpr uint32_t EV_ROW_EVENT_3C = 0x20043c;
constexpr uint32_t EV_LIST_EVENT_58 = 0x200458;         // to the owner of an item list panel on a refresh
// The history screen closes on this to itself; the scrapbook opens the
// entry of the index it carries.
constexpr uint32_t EV_HISTORY_NOTIFY = 0x200429;
constexpr uint32_t EV_SCRAPBOOK_NOTIFY = 0x20040a;      // entry index
// The feed screens' option menu: the chosen row's command id, the menu.
constexpr uint32_t EV_FEED_ITEM_CHOSEN = 0x2003f7;
// The feed screens: the filter dialog's choice to the items screen (the
// filter, 0), the channel list's stop after low memory and the answer of its
// last "No Items." notice (also the move dialog's notices).
constexpr uint32_t EV_FEED_FILTER_CHANGED = 0x70;
constexpr uint32_t EV_FEED_EVENT_55 = 0x200455;
constexpr uint32_t EV_FEED_EVENT_57 = 0x200457;

// Toolkit window style: a modal top-level window.
constexpr uint32_t UIWS_TOPLEVEL = 0x100;

// ---------------------------------------------------------------------------
// Toolkit events (user block) raised and routed by the toolkit's windows;
// parameter 1 of a posted one is the source window.
constexpr uint32_t UIEV_CHILD_DESTROYED = 0x200002;  // source = child, parameter = its window id
constexpr uint32_t UIEV_FOCUSED = 0x200003;
constexpr uint32_t UIEV_TAP = 0x200004;
constexpr uint32_t UIEV_DOUBLE_TAP = 0x200005;
constexpr uint32_t UIEV_FLICK = 0x200006;
constexpr uint32_t UIEV_DRAG = 0x200008;
constexpr uint32_t UIEV_LONG_PRESS = 0x200009;
constexpr uint32_t UIEV_COMMAND_KEY = 0x20000a;
constexpr uint32_t UIEV_FOCUS_EXIT_DOWN = 0x20000b;
constexpr uint32_t UIEV_FOCUS_EXIT_UP = 0x20000c;
constexpr uint32_t UIEV_FOCUS_EXIT_LEFT = 0x20000d;
constexpr uint32_t UIEV_FOCUS_EXIT_RIGHT = 0x20000e;
constexpr uint32_t UIEV_SCROLL_STEP = 0x200010;
constexpr uint32_t UIEV_SCROLL_END = 0x200011;
constexpr uint32_t UIEV_CLICKED = 0x200015;
constexpr uint32_t UIEV_EVENT_17 = 0x200017;
constexpr uint32_t UIEV_EVENT_18 = 0x200018;
constexpr uint32_t UIEV_SUBMENU_OPENED = 0x200019;
constexpr uint32_t UIEV_SUBMENU_CLOSED = 0x20001a;
constexpr uint32_t UIEV_TEXT_CHANGED = 0x20001d;
constexpr uint32_t UIEV_GESTURE_BEGIN = 0x20001f;
constexpr uint32_t UIEV_GESTURE_POINT = 0x200020;
constexpr uint32_t UIEV_GESTURE_STROKE = 0x200021;
constexpr uint32_t UIEV_GESTURE_END = 0x200022;
