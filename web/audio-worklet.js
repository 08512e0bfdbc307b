// The page's audio output: plays the blocks the show renders, in order, from
// a queue the main thread fills.  It tells the main thread the audio-clock
// time of the first sample it played and how many samples it had to fill
// with silence since, so that the show can tell which sample is heard now.
class DemoOutput extends AudioWorkletProcessor {
  constructor() {
    super();
    this.blocks = [];
    this.offset = 0; // samples of blocks[0] already played
    this.started = false;
    this.missed = 0;
    this.stopped = false;
    this.port.onmessage = (event) => {
      if (event.data.stop) {
        this.stopped = true;
        this.blocks = [];
      } else if (!this.stopped) {
        this.blocks.push(event.data);
      }
    };
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const length = out[0].length;
    let at = 0;
    while (at < length && this.blocks.length > 0) {
      const block = this.blocks[0];
      if (!this.started) {
        this.started = true;
        this.port.postMessage({ start: currentTime + at / sampleRate });
      }
      const take = Math.min(length - at, block.left.length - this.offset);
      out[0].set(block.left.subarray(this.offset, this.offset + take), at);
      if (out.length > 1) out[1].set(block.right.subarray(this.offset, this.offset + take), at);
      at += take;
      this.offset += take;
      if (this.offset === block.left.length) {
        this.blocks.shift();
        this.offset = 0;
      }
    }
    if (this.started && !this.stopped && at < length) {
      this.missed += length - at; // an underrun: the ear falls behind by this much
      this.port.postMessage({ missed: this.missed });
    }
    return !this.stopped;
  }
}

registerProcessor("demo-output", DemoOutput);
