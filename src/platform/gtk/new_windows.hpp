#pragma once
#include <string_view>

namespace sorv::gtk {

struct WebViewRecord;

// Answers the web view's requests for new windows with the record's handler.
void connect_new_window_handler(WebViewRecord& record);

// The web engine tells a new-window request's size only once the window is
// built; web views that judge their requests get this script in the top
// frame, which marks a window.open call with a width or height in the
// target name, so that the handler knows the size when it must decide.
inline constexpr std::string_view window_size_script = R"JS((() => {
  const open = window.open;
  if (typeof open !== "function") return;
  const read = (value) => { const number = parseInt(value, 10); return Number.isFinite(number) ? number : null; };
  window.open = function (url, target, features) {
    let name = target === undefined || target === null ? "" : String(target);
    if (features !== undefined && features !== null && !/^_(self|parent|top)$/i.test(name)) {
      const asked = {};
      for (const token of String(features).split(/[\s,]+/)) {
        const at = token.indexOf("=");
        if (at > 0) asked[token.slice(0, at).toLowerCase()] = token.slice(at + 1);
      }
      const width = read(asked.width ?? asked.innerwidth), height = read(asked.height ?? asked.innerheight);
      if (width !== null || height !== null) {
        const left = read(asked.left ?? asked.screenx), top = read(asked.top ?? asked.screeny);
        name = "sorv-sized-window:" + (width ?? "") + "x" + (height ?? "") +
          (left !== null && top !== null ? "@" + left + "," + top : "") + ":" + name;
      }
    }
    return open.call(this, url, name, features);
  };
})();
)JS";

}  // namespace sorv::gtk
