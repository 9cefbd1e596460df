// Saving a file from the page: an anchor with a download name, which the framework's one download
// handler saves into the Downloads folder (it takes blob: addresses of the application's pages only).
const URL_KEEP_MS = 60 * 1000;  // the handler reads the object after the click; the address lives that long

export function saveUrl(url, name) {
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  a.style.display = 'none';
  document.body.append(a);
  a.click();
  a.remove();
}

export function saveBlob(blob, name) {
  const url = URL.createObjectURL(blob);
  saveUrl(url, name);
  setTimeout(() => URL.revokeObjectURL(url), URL_KEEP_MS);
}
