/*
 * Turns an embedded PNG into RGBA pixels at the toolkit's dialog icon size, and hands such pixels
 * to GTK as the default window icon. Loading picks a drawn size, decodes it, scales it, adds alpha
 * if needed and copies the rows. Each step makes or passes on a pixbuf reference, which has to be
 * released on the early returns too.
 */
#include "platform/gtk/window_icon.hpp"

#include <gtk/gtk.h>

#include <array>
#include <string>

#include "config/assets.hpp"

namespace sorv::gtk {

namespace {

// Must stay in ascending order, since source_size_for takes the first match. Each size needs an
// embedded image of that name.
constexpr std::array<int, 6> drawn_sizes{16, 24, 32, 48, 64, 256};

// The size a dialog-sized icon has, which is what the toolkit shows for a
// window; 32 for a dimension it reports below 1.
std::pair<int, int> large_icon_size() {
  int width = 0;
  int height = 0;
  if (!gtk_icon_size_lookup(GTK_ICON_SIZE_DIALOG, &width, &height)) width = height = 0;
  return {width < 1 ? 32 : width, height < 1 ? 32 : height};
}

// The image drawn at the wanted size, or the next larger one to scale down.
int source_size_for(int wanted) {
  // A wanted 48 gives 48, 50 gives 64, and 300 gives 256, which is then scaled up.
  for (int size : drawn_sizes) {
    if (size >= wanted) return size;
  }
  return drawn_sizes.back();
}

GdkPixbuf* decode_png(const std::string& bytes) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (loader == nullptr) return nullptr;
  GdkPixbuf* pixbuf = nullptr;
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    // The loader owns the pixbuf, so a reference of our own must be taken before the loader is
    // released.
    if (pixbuf != nullptr) g_object_ref(pixbuf);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return pixbuf;
}

}  // namespace

std::optional<RgbaImage> load_default_window_icon() {
  auto [width, height] = large_icon_size();
  auto png = embedded_icon_images().lookup("/icon-" + std::to_string(source_size_for(std::max(width, height))) +
                                           ".png");
  if (!png) return std::nullopt;
  GdkPixbuf* source = decode_png(*png);
  if (source == nullptr) return std::nullopt;
  GdkPixbuf* scaled = gdk_pixbuf_scale_simple(source, width, height, GDK_INTERP_HYPER);
  g_object_unref(source);
  if (scaled == nullptr) return std::nullopt;
  // gdk_pixbuf_add_alpha returns a new pixbuf, while an image that has alpha is used as it is;
  // hence the comparison before scaled is released.
  GdkPixbuf* rgba = gdk_pixbuf_get_has_alpha(scaled) ? scaled : gdk_pixbuf_add_alpha(scaled, FALSE, 0, 0, 0);
  if (rgba != scaled) g_object_unref(scaled);
  if (rgba == nullptr) return std::nullopt;

  RgbaImage image{width, height, {}};
  image.pixels.reserve(static_cast<std::size_t>(width) * height * 4);
  const guchar* pixels = gdk_pixbuf_read_pixels(rgba);
  const int stride = gdk_pixbuf_get_rowstride(rgba);
  for (int y = 0; y < height; ++y) {
    // Rows are copied one by one because the stride may include padding: at width 48 just 192
    // bytes of each row are pixels.
    image.pixels.insert(image.pixels.end(), pixels + y * stride, pixels + y * stride + width * 4);
  }
  g_object_unref(rgba);
  return image;
}

void set_default_window_icon(const RgbaImage& icon) {
  // g_bytes_new copies the pixels, so the icon need not outlive the call.
  GBytes* bytes = g_bytes_new(icon.pixels.data(), icon.pixels.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4);
  g_bytes_unref(bytes);
  gtk_window_set_default_icon(pixbuf);
  g_object_unref(pixbuf);
}

}  // namespace sorv::gtk
