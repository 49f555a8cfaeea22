// Written after emscripten's runtime (--post-js). Asyncify's runtime takes a
// new buffer from malloc for every wait and frees it after the resume.
// Waiting for the next key is what this program does, so one buffer serves
// every wait: nothing is allocated after the title.
(() => {
  let buffer = 0;
  const allocate = Asyncify.allocateData;
  Asyncify.allocateData = () => {
    if (!buffer) return (buffer = allocate());
    Asyncify.setDataHeader(buffer, buffer + 12, Asyncify.StackSize);
    Asyncify.setDataRewindFunc(buffer);
    return buffer;
  };
  // The first call of emscripten's _free puts the wasm's own function in
  // its place; keep ours in front of it.
  const firstFree = _free;
  let wasmFree = null;
  const keepBuffer = (pointer) => {
    if (pointer === buffer) return;
    if (wasmFree) return wasmFree(pointer);
    firstFree(pointer);
    wasmFree = _free;
    _free = Module['_free'] = keepBuffer;
  };
  _free = Module['_free'] = keepBuffer;
})();
