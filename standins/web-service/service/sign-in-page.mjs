// The pages a person sees in the browser while signing in.

export function signInPage(sessionId) {
  return page(
    "sign in",
    `<p>sign in to kestul on this device.</p>
<form method="post" action="/auth/complete">
  <input type="hidden" name="session_id" value="${escapeHtml(sessionId)}">
  <button type="submit">sign in</button>
</form>`,
  );
}

export function signedInPage() {
  return page("signed in", "<p>you are signed in. you can return to kestul now.</p>");
}

export function problemPage(text) {
  return page("sign-in problem", `<p>${escapeHtml(text)}</p>`);
}

function page(title, body) {
  return `<!doctype html>
<html lang="en">
<head><meta charset="utf-8"><title>kestul — ${title}</title>
<style>body{font-family:system-ui,sans-serif;max-width:28rem;margin:4rem auto;line-height:1.5}button{font-size:1rem;padding:.5rem 1.5rem}</style>
</head>
<body><h1>kestul — ${title}</h1>
${body}
</body>
</html>
`;
}

function escapeHtml(text) {
  return text.replace(/[&<>"']/g, (character) => `&#${character.charCodeAt(0)};`);
}
