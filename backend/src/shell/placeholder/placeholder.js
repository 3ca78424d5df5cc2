// Stand-in page: shows the host name through the command channel and wires the title bar.
const host = window.__cindral;
const hostname = document.getElementById("hostname");
if (host) {
  document.getElementById("titlebar").addEventListener("mousedown", (event) => {
    if (event.button === 0 && event.target.id !== "close") host.startDragging();
  });
  document.getElementById("close").addEventListener("click", () => host.close());
  host.invoke("get_system_info", {}).then(
    (info) => (hostname.textContent = info.hostname),
    (error) => (hostname.textContent = error.message),
  );
} else {
  hostname.textContent = "(no window host)";
}
