#pragma once
#include <string_view>

namespace sorv::gtk {

// The page's entry point to the program's commands, run in the top frame of
// every web view the program makes: window.sorvBridge.invoke(command, args)
// posts the call to the bridge's own address, where the native side reads
// the calling frame's origin as the web engine reports it (the Origin
// header), not as any script claims it.
inline constexpr std::string_view bridge_script = R"JS((() => {
  if (Object.prototype.hasOwnProperty.call(window, "sorvBridge")) return;
  const post = fetch.bind(window);
  const invoke = (command, args) => post("sorv://bridge/" + encodeURIComponent(String(command)), {
      method: "POST",
      headers: { "content-type": "text/plain" },
      body: JSON.stringify(args == null ? {} : args),
    })
    .then((response) => response.json())
    .then((answer) => ("error" in answer ? Promise.reject(answer.error) : answer.ok));
  Object.defineProperty(window, "sorvBridge", {
    value: Object.freeze({ invoke }),
    enumerable: false,
    writable: false,
    configurable: false,
  });
})();
)JS";

}  // namespace sorv::gtk
