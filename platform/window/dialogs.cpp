/*
 * Shows a modal message box with OK or Yes/No buttons and reports the answer through a callback
 * without blocking. Each box has one heap BoxState that its response and destroy handlers share.
 * The response handler records the answer and destroys the box. The destroy handler hands the
 * recorded answer to the callback, and that handler's closure notify frees the state. A box
 * destroyed without a response reports Closed, and AnswerMessageBox answers a box from code
 * through the same response path.
 */
#include "platform/window/dialogs.h"

#include <utility>

namespace window {
namespace {

// GTK takes UTF-8 only: each invalid byte sequence becomes U+FFFD.
std::string ValidUtf8(const std::string& text) {
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string result = valid != nullptr ? valid : "";
  g_free(valid);
  return result;
}

struct BoxState {
  std::function<void(MessageAnswer)> done;
  MessageAnswer answer = MessageAnswer::Closed;
};

MessageAnswer AnswerOf(int response) {
  switch (response) {
    case GTK_RESPONSE_OK:
      return MessageAnswer::Ok;
    case GTK_RESPONSE_YES:
      return MessageAnswer::Yes;
    case GTK_RESPONSE_NO:
      return MessageAnswer::No;
    default:
      return MessageAnswer::Closed;
  }
}

int ResponseOf(MessageAnswer answer) {
  switch (answer) {
    case MessageAnswer::Ok:
      return GTK_RESPONSE_OK;
    case MessageAnswer::Yes:
      return GTK_RESPONSE_YES;
    case MessageAnswer::No:
      return GTK_RESPONSE_NO;
    case MessageAnswer::Closed:
      break;
  }
  return GTK_RESPONSE_DELETE_EVENT;
}

// Records the answer first, because the destroy it triggers is what delivers it.
void OnResponse(GtkDialog* dialog, int response, gpointer data) {
  static_cast<BoxState*>(data)->answer = AnswerOf(response);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Also reached when the parent takes the box down with it, so the caller always hears back.
void OnDestroy(GtkWidget*, gpointer data) {
  auto* state = static_cast<BoxState*>(data);
  // The callback is moved out before it is called, so it runs at most once even if destroy is
  // reached again.
  auto done = std::move(state->done);
  state->done = nullptr;
  if (done) done(state->answer);
}

// Runs when the destroy handler is disconnected as the widget goes, after OnDestroy has used the
// state.
void FreeState(gpointer data, GClosure*) { delete static_cast<BoxState*>(data); }

}  // namespace

GtkWidget* ShowMessageBox(GtkWindow* parent, const std::string& text, const std::string& title,
                          MessageButtons buttons, std::function<void(MessageAnswer)> done) {
  const std::string safeText = ValidUtf8(text);
  const std::string safeTitle = ValidUtf8(title);
  // The "%s" format shows the text literally, so a percent sign in it is never read as a
  // conversion.
  GtkWidget* box = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      buttons == MessageButtons::YesNo ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
      buttons == MessageButtons::YesNo ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK, "%s",
      safeText.c_str());
  gtk_window_set_title(GTK_WINDOW(box), safeTitle.c_str());
  auto* state = new BoxState{std::move(done)};
  g_signal_connect(box, "response", G_CALLBACK(OnResponse), state);
  g_signal_connect_data(box, "destroy", G_CALLBACK(OnDestroy), state, FreeState, GConnectFlags{});
  gtk_widget_show_all(box);
  return box;
}

// Closed maps to the delete-event response, which AnswerOf maps back to Closed. A pointer that is
// not a dialog is ignored.
void AnswerMessageBox(GtkWidget* box, MessageAnswer answer) {
  if (box != nullptr && GTK_IS_DIALOG(box))
    gtk_dialog_response(GTK_DIALOG(box), ResponseOf(answer));
}

}  // namespace window
