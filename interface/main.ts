// The page's entry: one plain input row until the screens exist.
const root = document.getElementById("root");
if (root) {
  const row = document.createElement("div");
  row.className = "input-row";
  const input = document.createElement("input");
  input.placeholder = "ask anything";
  input.autofocus = true;
  row.append(input);
  root.append(row);
}
