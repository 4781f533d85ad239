#pragma once
// Settings compiled into the program; nothing is read from a file at run time.
#include <string_view>

namespace sorv::settings {

// The update manifest of the release channel; updates run only when it parses.
inline constexpr std::string_view update_endpoint = "https://updates.sorv.dev/office/latest.json";

// The publisher's minisign public key (the base64 text of the key file). Every
// downloaded package must carry a signature that verifies against it.
inline constexpr std::string_view updater_public_key =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgRTEyRDRENzM2MzMwM0I4RQpSV1NPT3pCamMwMHQ0VnpLNUxTUHZqWWpKaU9V"
    "TGZ2RnZuVmpFdlcvamVaOXhXNm1KZjNESS9Nawo=";

}  // namespace sorv::settings
