// Class ids of the middleware component (static block 0x1000, classes
// 4103-4144) and of the language plug-in component (local ids added to the
// informal block the registry hands it).
#pragma once

#include <cstdint>

constexpr uint32_t MW_CLASS_BLOCK = 0x1000;
constexpr uint32_t MW_FIRST_CLASS = 4103;
constexpr uint32_t MW_LAST_CLASS = 4144;

constexpr uint32_t IID_SOCKET = 4101;  // the socket interface that QueryInterface also answers
constexpr uint32_t CLSID_MW_MANAGER = 4103;
constexpr uint32_t CLSID_EVENT_MANAGER = 4104;
constexpr uint32_t CLSID_WINDOW = 4105;
constexpr uint32_t CLSID_CANVAS = 4106;
constexpr uint32_t CLSID_FILE_SYSTEM = 4111;
constexpr uint32_t CLSID_FILE = 4112;
constexpr uint32_t CLSID_NETWORK = 4113;
constexpr uint32_t CLSID_SOCKET = 4115;
constexpr uint32_t CLSID_TIMER = 4118;
constexpr uint32_t CLSID_INI_FILE = 4119;
constexpr uint32_t CLSID_SOUND_PLAYER = 4120;
constexpr uint32_t CLSID_MEMORY_STREAM = 4121;
constexpr uint32_t CLSID_CHARSET_CONVERTER = 4123;
constexpr uint32_t CLSID_SETTINGS_STORE = 4137;
constexpr uint32_t CLSID_ALIGNED_ALLOCATOR = 4138;
constexpr uint32_t CLSID_POINTER_SERVICE = CLSID_ALIGNED_ALLOCATOR;
constexpr uint32_t CLSID_SOUND_MANAGER = 4139;
constexpr uint32_t IID_BITMAP_VIEW = 4140;
constexpr uint32_t CLSID_AUTOFILL_STORE = 4141;
constexpr uint32_t CLSID_AUTOFILL_LIST = 4142;
constexpr uint32_t CLSID_PROFILER = 4144;

// Language plug-in classes.
constexpr uint32_t LP_CLASS_KOREAN = 1;
constexpr uint32_t LP_CLASS_ARMSCII8 = 2;
constexpr uint32_t LP_CLASS_LATIN2 = 18;
constexpr uint32_t LP_CLASS_PLACEHOLDER = 32;
// Local ids the plug-in registers names for without having their classes.
constexpr uint32_t LP_CLASS_GB2312 = 5;
constexpr uint32_t LP_CLASS_GBK = 6;
constexpr uint32_t LP_CLASS_BIG5 = 7;
constexpr uint32_t LP_CLASS_ISO_8859_1 = 17;
constexpr uint32_t LP_CLASS_ISO_8859_15 = 31;

// The window system's interface ids: the base object of a window (the window
// part itself, whatever table was asked), the text input and the two scroll
// bars.
constexpr uint32_t IID_BASE_OBJECT = 4097;
constexpr uint32_t CLSID_TEXT_INPUT = 4128;
constexpr uint32_t CLSID_VSCROLLBAR = 4132;
constexpr uint32_t CLSID_HSCROLLBAR = 4133;

// Classes the graphics layer provides to the middleware's factory.
constexpr uint32_t CLSID_FONT = 4109;
constexpr uint32_t CLSID_IMAGE = 4110;
// The second interface id the image object answers with itself.
constexpr uint32_t IID_IMAGE_BASE = 4098;

// The font object's base interface id, answered by QueryInterface beside
// CLSID_FONT.
constexpr uint32_t IID_FONT_BASE = 4099;
// The message box control (form-control kind 6).
constexpr uint32_t CLSID_MESSAGE_BOX = 4131;
// The popup list control (form-control kind 9).
constexpr uint32_t CLSID_POPUP_LIST = 4135;
// The look-and-feel singleton of the form controls.
constexpr uint32_t CLSID_THEME = 4136;
// The second interface of every form control (control properties,
// navigation keys, font).
constexpr uint32_t IID_CONTROL = 4124;
// The window snapshot: an off-screen picture of a window (a window's
// off-screen buffer, or a capture into an image).
constexpr uint32_t CLSID_WINDOW_SNAPSHOT = 4107;
// The push button, check box and list box controls (form-control kinds 1, 2
// and 5).
constexpr uint32_t CLSID_BUTTON = 4125;
constexpr uint32_t CLSID_CHECK_BOX = 4126;
constexpr uint32_t CLSID_LIST_BOX = 4130;
// The radio button, combo box and label controls (form-control kinds 3, 4
// and 10).
constexpr uint32_t CLSID_RADIO_BUTTON = 4127;
constexpr uint32_t CLSID_COMBO_BOX = 4129;
constexpr uint32_t CLSID_LABEL = 4134;
