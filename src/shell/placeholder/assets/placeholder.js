// Stands in for the wizard until ui/ is built: proves the window, the assets and the bridge.
const webview = window.chrome?.webview;
const pending = new Map();
let next = 0;
webview?.addEventListener('message', ({ data }) => {
  const call = pending.get(data?.id);
  if (!call) return;
  pending.delete(data.id);
  data.ok ? call.resolve(data.value) : call.reject(new Error(String(data.error)));
});
const invoke = (cmd, args = {}) =>
  new Promise((resolve, reject) => {
    const id = next++;
    pending.set(id, { resolve, reject });
    webview.postMessage({ id, cmd, args });
  });

document.getElementById('bar').addEventListener('mousedown', (e) => {
  if (e.button === 0 && e.target.id === 'bar') invoke('window.start_dragging').catch(() => {});
});
document.getElementById('min').onclick = () => invoke('window.minimize').catch(() => {});
document.getElementById('close').onclick = () => invoke('window.close').catch(() => {});
invoke('default_install_dir').then((dir) => (document.getElementById('dir').textContent = dir), () => {});
