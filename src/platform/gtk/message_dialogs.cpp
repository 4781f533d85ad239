// Native message dialogs: attached to no window, shown on the event loop, the
// answer reported on a thread of the dialog service, so that whatever the
// answer starts (a restart, say) does not run inside the dialog's handler.
#include "platform/gtk/gtk_platform.hpp"
#include "platform/threads.hpp"

namespace sorv::gtk {

namespace {

struct PendingAnswer {
  std::function<void(bool affirmative)> on_answer;
};

void on_response(GtkDialog* dialog, int response, gpointer data) {
  std::unique_ptr<PendingAnswer> pending(static_cast<PendingAnswer*>(data));
  const bool affirmative = response == GTK_RESPONSE_ACCEPT || response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES;
  gtk_widget_destroy(GTK_WIDGET(dialog));
  start_os_thread([on_answer = std::move(pending->on_answer), affirmative] { on_answer(affirmative); });
}

}  // namespace

void GtkPlatform::show_message_box(const MessageBox& box, std::function<void(bool affirmative)> on_answer) {
  on_main_loop([box, on_answer = std::move(on_answer)]() mutable {
    GtkWidget* dialog =
        gtk_message_dialog_new(nullptr, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_INFO, GTK_BUTTONS_NONE, "%s",
                               box.text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), box.title.c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), box.cancel_label.c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), box.affirmative_label.c_str(), GTK_RESPONSE_ACCEPT);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), new PendingAnswer{std::move(on_answer)});
    gtk_widget_show_all(dialog);
  });
}

}  // namespace sorv::gtk
