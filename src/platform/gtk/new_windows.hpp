#pragma once
#include <string_view>

namespace sorv::gtk {

struct WebViewRecord;

// Answers the web view's requests for new windows with the record's handler;
// a web view without one opens no window, but its navigation filter still
// judges the address.
void connect_new_window_handler(WebViewRecord& record);

// The web engine tells a new-window request's size only once the window is
// built, and then not whether the page asked for one. Web views that judge
// their requests get this script in every frame: a window.open call with a
// width or height first tells the native side what it asked for through a
// prompt (a synchronous call that the web view's dialog handler answers
// without showing anything), and takes it back after.
inline constexpr std::string_view window_size_prompt = "sorv-window-size:";
inline constexpr std::string_view window_size_script = R"JS((() => {
  const open = window.open, ask = window.prompt;
  if (typeof open !== "function" || typeof ask !== "function") return;
  const read = (value) => { const number = parseInt(value, 10); return Number.isFinite(number) ? number : null; };
  window.open = function (url, target, features) {
    let sized = null;
    if (features !== undefined && features !== null) {
      const asked = {};
      for (const token of String(features).split(/[\s,]+/)) {
        const at = token.indexOf("=");
        if (at > 0) asked[token.slice(0, at).toLowerCase()] = token.slice(at + 1);
      }
      const width = read(asked.width ?? asked.innerwidth), height = read(asked.height ?? asked.innerheight);
      if (width !== null || height !== null) {
        sized = { width, height, left: read(asked.left ?? asked.screenx), top: read(asked.top ?? asked.screeny) };
      }
    }
    if (sized === null) return open.apply(this, arguments);
    ask.call(window, "sorv-window-size:" + JSON.stringify(sized));
    try {
      return open.apply(this, arguments);
    } finally {
      ask.call(window, "sorv-window-size:");
    }
  };
})();
)JS";

}  // namespace sorv::gtk
