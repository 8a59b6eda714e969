// The program the link check builds around one library: it calls nothing,
// so that every object of the library, taken whole, must find what it
// needs in the libraries it declares.
int main() { return 0; }
