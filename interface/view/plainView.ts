// A plain view of one thread until the screens exist: an input row, the run's status, its
// answer, tool and error rows, and the approval prompt when a tool waits for the user.
import { hideWindow, resizeWindow } from "../host";
import type { App } from "../app";
import type { PermissionDecision, QueryState } from "../session/types";

const decisions: [PermissionDecision, string][] = [
  ["deny", "deny"],
  ["allow_once", "allow once"],
  ["allow_thread", "allow for this thread"],
  ["allow_always", "allow always"],
];

function element<K extends keyof HTMLElementTagNameMap>(
  tag: K,
  className: string,
  text = "",
): HTMLElementTagNameMap[K] {
  const node = document.createElement(tag);
  node.className = className;
  node.textContent = text;
  return node;
}

export function mountPlainView(root: HTMLElement, app: App): void {
  const row = element("div", "input-row");
  const input = element("input", "input");
  input.placeholder = "ask anything";
  input.autofocus = true;
  row.append(input);
  const account = element("div", "account-row");
  const thread = element("div", "thread");
  root.append(row, account, thread);

  let threadId = "";
  let lastHeight = 0;

  const render = (state: QueryState): void => {
    thread.replaceChildren();
    if (threadId !== "") {
      thread.append(element("div", "thread-status", state.status));
    }
    for (const message of state.messages) {
      const line = element("div", `thread-row thread-${message.type}-row`, message.content);
      if (message.toolName) line.dataset.tool = message.toolName;
      thread.append(line);
    }
    const pending = state.pendingApproval;
    if (pending) {
      const card = element("div", "approval");
      card.append(element("div", "approval-tool", pending.toolName));
      card.append(element("pre", "approval-input", JSON.stringify(pending.toolInput, null, 2)));
      for (const [decision, label] of decisions) {
        const button = element("button", "approval-button", label);
        button.dataset.decision = decision;
        button.addEventListener("click", () => {
          void app.controller
            .respondToPermission(threadId, pending.permissionId, decision)
            .catch(() => {});
        });
        card.append(button);
      }
      thread.append(card);
    }
    const height = Math.ceil(root.getBoundingClientRect().height);
    if (height !== lastHeight) {
      lastHeight = height;
      resizeWindow(Math.min(height, 560)).catch(() => {});
    }
  };

  // Signed out: a way into the browser sign-in, and out of it again while it waits.
  const renderAccount = (): void => {
    const { token, loading, waiting } = app.account.state;
    root.dataset.account = loading ? "loading" : token ? "signed-in" : "signed-out";
    account.replaceChildren();
    if (loading || token) return;
    const action = element("button", "account-action", waiting ? "cancel" : "sign in —›");
    action.addEventListener("click", () => {
      if (app.account.state.waiting) app.account.cancelSignIn();
      else void app.account.beginSignIn();
    });
    if (waiting) account.append(element("span", "account-note", "waiting for the browser — "));
    account.append(action);
  };

  app.controller.subscribe(() => render(app.controller.getQueryState(threadId)));
  app.account.subscribe(() => {
    renderAccount();
    render(app.controller.getQueryState(threadId));
  });

  input.addEventListener("keydown", (event) => {
    if (event.key === "Escape") {
      hideWindow().catch(() => {});
      return;
    }
    const prompt = input.value.trim();
    if (event.key !== "Enter" || prompt === "") return;
    input.value = "";
    if (threadId === "") threadId = crypto.randomUUID();
    const token = app.account.state.token ?? "";
    app.controller.submitQuery(threadId, prompt, token).catch(() => {});
  });
}
