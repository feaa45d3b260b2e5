// Inside the stand-in core's view: the constants and helpers that its units
// share (the view object, its loads, dialogs, queries, painting and input).
// UI thread.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "framework/fwCoreTables.h"
#include "framework/fwIFile.h"
#include "framework/fwISystem.h"
#include "standins/core/cvXmlDocument.h"
#include "framework/ids/cvClassIds.h"
#include "framework/ids/fwEventIds.h"
#include "framework/ids/fwResultCodes.h"
#include "framework/ids/mwClassIds.h"
#include "framework/ids/nwClassIds.h"
#include "framework/engine/nwClientTables.h"
#include "standins/core/cvAutomation.h"
#include "standins/core/cvCharset.h"
#include "framework/engine/cvEngine.h"
#include "standins/core/cvFrames.h"
#include "standins/core/cvHttpEquiv.h"
#include "standins/core/cvKeyFocus.h"
#include "standins/core/cvLayout.h"
#include "standins/core/cvPage.h"
#include "standins/core/cvPainter.h"
#include "standins/core/cvResources.h"
#include "standins/core/cvSurface.h"
#include "framework/engine/spCertificateDetails.h"

namespace cvview {

constexpr fwResult kOk = CORE_OK;
constexpr fwResult kFail = CORE_FAIL;

// The network's events that the loads read (its session callbacks' event
// codes): the final response's head, a redirect's location, the content
// type, an error (second word the code).
constexpr uint32_t kEventResponse = CV_NET_RESPONSE;
constexpr uint32_t kEventLocation = 6;
constexpr uint32_t kEventError = CV_NET_ERROR;
constexpr uint32_t kEventRequestSent = 4;
constexpr uint32_t kEventSentBytes = 13;
// The secure transport's certificate details of the connection (first word
// the record, valid during the call).
constexpr uint32_t kEventCertificate = 34;
// The most that a document may bring.
constexpr size_t kMaxBody = 8u << 20;
// The middleware's component entry (block 0x1000).
constexpr int kMiddlewareEntry = int(MW_CLASS_BLOCK >> 12);

std::u16string U16(const char16_t* text);

// The two-pass text protocol (framework/engine/cvEngine.h).
fwResult GiveText(const std::u16string& text, char16_t* buffer, int32_t* length);
fwResult GiveUtf8(const std::string& text, char16_t* buffer, int32_t* length);

// Hands a new object out with one reference, owned by the core component.
template <class T, class Out>
fwResult HandOut(T* object, Out** out) {
  if (!out) {
    delete object;
    return kFail;
  }
  *out = object;
  if (!object) return kFail;
  object->SetOwner(cv_Component());
  object->AddRef();
  return kOk;
}

template <class T>
void ReleaseWord(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

bool IsFileUrl(const std::string& url);

// Ends the fetches of a page's style sheets and pictures (the view made
// them: they are the network's resources of the page).
void StopResources(const std::shared_ptr<cvPage>& page);

std::string TypeOfFile(const std::string& path);

// The content kind handed to content routine 3: the media codes of the
// kinds a browser view shows (HTML and text 0x1001-0x1012, images
// 0x801-0x816), CORE_CONTENT_RSS and CORE_CONTENT_ATOM for feeds, else 0.
int32_t KindOfType(const std::string& contentType);

// Whether a network error code is one of the error-page kinds (the kinds a
// browser view has a message for); others are reported as unknown errors.
bool IsErrorPageKind(int32_t code);

// The error-page message of a kind, the text of a load error.
std::string ErrorText(int32_t code, int32_t status);

enum class FileRead { kOk, kMissing, kTooLarge };

// The bytes of a file of the device (a device path "/a/b") through the
// library's file layer, at most `limit` of them.
FileRead ReadDeviceFile(const std::string& path, size_t limit, std::string* body);

// The same for a path as the file layer takes it: "//a/b" on the device,
// "/a/b" under the program folder (where the download folder is).
FileRead ReadLayerFile(const std::string& layerPath, size_t limit, std::string* body);

}  // namespace cvview
